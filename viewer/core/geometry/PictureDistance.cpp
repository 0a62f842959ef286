/*
 * Measures a straight length in two steps: measuringFrame pairs a viewport's current frame with
 * the millimetres of one plane unit, and pictureLengthMm takes both ends back through that frame.
 * The frame is a snapshot, so a changed zoom, pan or display speed needs a new one.
 */
#include "viewer/core/geometry/PictureDistance.h"

#include <cmath>

namespace qv {

namespace {

bool positive(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

std::optional<MeasuringFrame> measuringFrame(const ViewerState& state, int k, ViewportOrientation orientation,
                                             const StoredImageGeometry& stored) {
    if (k < 0 || k >= kViewports) return std::nullopt;
    MeasuringFrame m;
    if (orientation == ViewportOrientation::AsStored) {
        if (stored.columns <= 0 || stored.rows <= 0) return std::nullopt;
        m.spacing = {stored.columnMm, stored.rowMm};
    } else {
        const VolumeData& slot = state.VISUALVOL[k];
        if (slot.XDIM <= 0 || slot.YDIM <= 0 || slot.ZDIM <= 0) return std::nullopt;
        m.spacing = planeSpacing(orientation, slotGeometry(slot));
    }
    // Turns away NaN and infinite sizes too, so pictureLengthMm can scale by them directly.
    if (!positive(m.spacing.across) || !positive(m.spacing.down)) return std::nullopt;
    m.frame = viewportFrame(state, k, orientation, stored);
    return m;
}

std::optional<double> pictureLengthMm(const MeasuringFrame& measure, Point2D from, Point2D to, int32_t pictureWidth,
                                      int32_t pictureHeight) {
    const std::optional<Point2D> a = planePointOfPicture(measure.frame, from, pictureWidth, pictureHeight);
    const std::optional<Point2D> b = planePointOfPicture(measure.frame, to, pictureWidth, pictureHeight);
    if (!a || !b) return std::nullopt;
    // Each axis is scaled before the root: 3 units at 1 mm and 2 at 2 mm give hypot(3, 4) = 5 mm.
    const double length =
        std::hypot((b->x - a->x) * measure.spacing.across, (b->y - a->y) * measure.spacing.down);
    if (!std::isfinite(length)) return std::nullopt;
    return length;
}

}  // namespace qv
