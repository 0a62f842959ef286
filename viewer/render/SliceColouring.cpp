/*
 * Turns a projected 16-bit plane into an opaque picture and can outline the stripping region on
 * it. colourPlane works out one colour for each possible voxel value, through windowGrey or
 * tableColour, then copies the plane row by row through that table into a black canvas, leaving
 * the margins black. drawStrippingBox paints over the finished canvas and must be given the same
 * margins and step, or its lines miss the voxels they enclose. Nothing is kept between calls.
 */
#include "viewer/render/SliceColouring.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <new>

#include "viewer/core/state/ColourTables.h"

namespace qv {

// The window maps C - W/2 to 0 and C + W/2 to 255, dropping fractions. With C = 40 and W = 400, a
// value of 40 gives 0.5 * 255 = 127.5, so 127, and 240 gives 255. Clamping comes before the cast
// because values outside the window leave the byte range.
uint8_t windowGrey(int32_t v, int32_t C, int32_t W, int32_t lowThreshold) {
    if (v <= lowThreshold || W == 0) return 0;
    const double g = std::trunc(((static_cast<double>(v) - C) / W + 0.5) * 255.0);
    return static_cast<uint8_t>(std::clamp(g, 0.0, 255.0));
}

void tableColour(int32_t v, int32_t VVMIN, int32_t VVMAX, int32_t C, int32_t W, int32_t lowThreshold,
                 const std::string& lut, uint8_t& r, uint8_t& g, uint8_t& b) {
    // Black is set first so that the early return still leaves defined outputs.
    r = g = b = 0;
    if (W == 0 || v <= lowThreshold) return;
    const double range = static_cast<double>(VVMAX) - VVMIN;
    const double place = range == 0.0 ? 0.0 : (static_cast<double>(v) - VVMIN) / range;
    // With VVMIN = 0, VVMAX = 1000, C = 200 and W = 400, a value of 500 sits at 0.5 and is looked
    // up at 0.5 * 0.5 = 0.25.
    RAINBOWCOLOR(place * (static_cast<double>(C) / W), r, g, b, lut);
}

QImage colourPlane(const PlaneBuffer& plane, PlaneMargins margins, int32_t C, int32_t W, int32_t lowThreshold,
                   const std::string& lut) {
    const int width = plane.columns + margins.across, height = plane.rows + margins.down;
    // The product is taken in 64 bits, since two int sides could overflow, and is tested before
    // memory is requested.
    if (int64_t{width} * height > kMostCanvasPixels) throw ImageTooLargeToDraw();
    // An empty plane without margins still yields a 1 x 1 black picture rather than a null one.
    QImage canvas(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32);
    // A canvas that could not be had is never written into.
    if (canvas.isNull()) throw std::bad_alloc();
    canvas.fill(QColor(0, 0, 0, 255));
    if (plane.rows <= 0 || plane.columns <= 0) return canvas;
    const int left = margins.left(), top = margins.top();
    const bool grey = lut == "GrayScale";
    // One table per call for the whole 16-bit range: a slider drag renders a plane per step.
    std::vector<QRgb> table(65536);
    for (int v = -32768; v <= 32767; ++v) {
        uint8_t r = 0, g = 0, b = 0;
        if (grey) r = g = b = windowGrey(v, C, W, lowThreshold);
        else tableColour(v, plane.VVMIN, plane.VVMAX, C, W, lowThreshold, lut, r, g, b);
        // The offset moves -32768 to index 0 and 32767 to 65535, so an int16_t value cannot index
        // outside the table.
        table[static_cast<size_t>(v + 32768)] = qRgba(r, g, b, 255);
    }
    for (int row = 0; row < plane.rows; ++row) {
        auto* out = reinterpret_cast<QRgb*>(canvas.scanLine(top + row)) + left;
        const int16_t* in = plane.values.data() + static_cast<size_t>(row) * plane.columns;
        for (int c = 0; c < plane.columns; ++c) out[c] = table[static_cast<size_t>(in[c] + 32768)];
    }
    return canvas;
}

void drawStrippingBox(QImage& canvas, ViewportOrientation plane, const std::array<int32_t, 6>& VOLBORDER,
                      const SlotGeometry& slot, int32_t resFact, PlaneMargins margins) {
    const double r = std::max(resFact, 1);
    // Percent of the full dimension, reduced by the step, then moved by half the padding: 25
    // percent of 400 voxels at step 1 with padding 112 lands at 100 + 56 = 156.
    auto at = [r](int32_t percent, int32_t n, int32_t pad) { return percent * 0.01 * n / r + pad / 2.0; };
    double a0, a1, d0, d1;
    if (plane == ViewportOrientation::Transversal) {
        a0 = at(VOLBORDER[0], slot.XDIM, margins.across); a1 = at(VOLBORDER[1], slot.XDIM, margins.across);
        d0 = at(VOLBORDER[2], slot.YDIM, margins.down);   d1 = at(VOLBORDER[3], slot.YDIM, margins.down);
    } else if (plane == ViewportOrientation::Sagittal) {
        a0 = at(VOLBORDER[2], slot.YDIM, margins.across); a1 = at(VOLBORDER[3], slot.YDIM, margins.across);
        d0 = at(VOLBORDER[4], slot.ZDIM, margins.down);   d1 = at(VOLBORDER[5], slot.ZDIM, margins.down);
    } else if (plane == ViewportOrientation::Coronal) {
        a0 = at(VOLBORDER[0], slot.XDIM, margins.across); a1 = at(VOLBORDER[1], slot.XDIM, margins.across);
        d0 = at(VOLBORDER[4], slot.ZDIM, margins.down);   d1 = at(VOLBORDER[5], slot.ZDIM, margins.down);
    } else {
        return;
    }
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0, 0, 255, 255), 1.0));
    p.drawLine(QPointF(a0, d0), QPointF(a0, d1));
    p.drawLine(QPointF(a1, d0), QPointF(a1, d1));
    p.drawLine(QPointF(a0, d0), QPointF(a1, d0));
    p.drawLine(QPointF(a0, d1), QPointF(a1, d1));
}

}  // namespace qv
