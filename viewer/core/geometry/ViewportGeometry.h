#pragma once
// One definition of how a viewport's picture is made from its plane, used forwards by the
// renderers and backwards by the mouse: plane point -> canvas (the plane framed square in
// millimetres, a plane at the fast-display resolution step, a stored image drawn no larger
// than the picture needs)
// -> the view transform (zoom, rotation, pan) -> the picture (the canvas resampled to its
// display size) -> the control (the square picture stretched proportionally and centred).
//
// Coordinates are continuous throughout: pixel i of a control, picture or canvas spans i..i+1
// with its centre at i + 0.5, and so does voxel i of a plane. A plane point is (across, down)
// in voxels of the plane, down counted from its top row.
#include <cstdint>
#include <optional>

#include "common/VolumeGeometry.h"
#include "viewer/core/state/ViewCodes.h"
#include "viewer/core/state/ViewerState.h"
#include "viewer/core/state/VolumeData.h"

namespace qv {

struct Point2D {
    double x = 0, y = 0;
    friend bool operator==(const Point2D&, const Point2D&) = default;
};

// x' = a·x + b·y + tx, y' = c·x + d·y + ty.
struct Affine2D {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Point2D map(Point2D p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
    // This map applied to what `first` gives.
    Affine2D after(const Affine2D& first) const;
    // Nothing when the map flattens the plane (zoom 0) or holds NaN.
    std::optional<Affine2D> inverted() const;
};

// True when the renderers leave a picture as it is: no rotation, zoom 1, no pan (exact).
bool untouchedView(float rotation, float zoom, VPoint pan);

// The view transform of a width x height picture. With pixel centres at whole coordinates a
// pixel p lands at zoom·R·(p + pan − c − ½) + pan + c − ½, c the picture's centre and R the
// rotation by `rotation` degrees, clockwise on screen. The pan enters twice, so at zoom 1 the
// picture moves by 2·pan − (1, 1) pixels; the untouched view is the identity. Returned in this
// file's coordinates (centres at +½), ready for a painter.
Affine2D viewTransform(float rotation, float zoom, VPoint pan, int32_t width, int32_t height);

// The pan of a plane drawn at resolution step `step`: the viewport's pan divided by the step,
// rounded half to even.
VPoint panAtStep(VPoint pan, int32_t step);

// Where a picture is shown in a control: its size scaled to fit, keeping its proportions, and
// centred at whole pixels.
struct PictureRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
};
PictureRect pictureRect(int32_t controlWidth, int32_t controlHeight, int32_t pictureWidth, int32_t pictureHeight);

// The picture mapping: a control point to the point of the picture it shows, and back. Mouse
// tools pass a pixel's corner and round (half to even) or keep the result; the coordinate
// conversion passes the pixel's centre.
Point2D picturePoint(int32_t controlWidth, int32_t controlHeight, int32_t pictureWidth, int32_t pictureHeight,
                     Point2D control);
Point2D controlPoint(int32_t controlWidth, int32_t controlHeight, int32_t pictureWidth, int32_t pictureHeight,
                     Point2D picture);

// What the margins need of a slot: dimensions, voxel sizes, the gap between slices and the
// orientation it was acquired in.
struct SlotGeometry {
    int32_t XDIM = 0, YDIM = 0, ZDIM = 0;
    float XMM = 1, YMM = 1, ZMM = 1, SPACING = 0;
    SliceOrientation ORIGORIENT = SliceOrientation::None;
};
SlotGeometry slotGeometry(const VolumeData& slot);

// The millimetres of one voxel of a transversal, sagittal or coronal plane, across and down, as
// the canvas frames it (a coronal acquisition's slices counted with their gap); (0, 0) as stored.
struct PlaneSpacing {
    double across = 0, down = 0;
};
PlaneSpacing planeSpacing(ViewportOrientation plane, const SlotGeometry& slot);

// Margins in canvas pixels across (columns) and down (rows) that make the field of view of a
// transversal, sagittal or coronal plane square in millimetres, at resolution step resFact;
// none for the as-stored orientation. At most one is non-zero; the plane starts half of each
// (rounded down) from the canvas's top-left corner.
struct PlaneMargins {
    int32_t across = 0;
    int32_t down = 0;
    int32_t left() const { return across / 2; }
    int32_t top() const { return down / 2; }
};
PlaneMargins planeMargins(ViewportOrientation plane, const SlotGeometry& slot, int32_t resFact);

// A stored image as its own header describes it: columns x rows at the column and row spacing.
struct StoredImageGeometry {
    int32_t columns = 0, rows = 0;
    double columnMm = 0, rowMm = 0;
};

// The side a stored image's canvas needs at most: the drawn picture's, or as much more as the
// zoom shows less of the canvas, up to four times.
inline constexpr int32_t kStoredPictureSide = 768;
inline constexpr float kStoredCanvasMostZoom = 4;

// A stored image on its canvas: framed square in millimetres with black margins as a plane is
// (a spacing that is not positive and finite counts as square pixels), and drawn smaller, area
// averaged, when that frame is larger than the picture needs at `zoom`. The image covers
// drawnColumns x drawnRows canvas pixels from (left, top); `shrink` is the canvas's size against
// the full frame's, by which the pan is scaled.
struct StoredCanvas {
    int32_t width = 1, height = 1;
    int32_t left = 0, top = 0;
    int32_t drawnColumns = 0, drawnRows = 0;
    double shrink = 1;
    VPoint pan(VPoint viewportPan) const;
};
StoredCanvas storedCanvas(const StoredImageGeometry& image, float zoom);

// How one viewport's picture is framed and viewed.
struct PictureFrame {
    ViewportOrientation orientation = ViewportOrientation::AsStored;
    int32_t canvasWidth = 1, canvasHeight = 1;
    int32_t left = 0, top = 0;  // the plane's first pixel on the canvas
    // One canvas pixel per `step` voxels, showing the first of them: pixel centres sit on the
    // centres of the voxels they show.
    int32_t step = 1;
    // Then canvas pixels per such pixel across and down: below 1 only for a stored image drawn
    // smaller than its pixels, whose canvas pixel i spans i..i+1 of the drawn image (area).
    double scaleAcross = 1, scaleDown = 1;
    PlaneMargins margins;
    Affine2D view;
};

// A slot's plane shown as transversal, sagittal or coronal: its margins, the resolution step
// of fast display, the view transform with the pan taken at that step. Needs the orientation
// of a volume plane.
PictureFrame planeFrame(const VolumeData& slot, ViewportOrientation plane, float rotation, float zoom, VPoint pan,
                        bool fastDisplay);
// A stored image shown as stored.
PictureFrame asStoredFrame(const StoredImageGeometry& image, float rotation, float zoom, VPoint pan);
// Viewport k's frame as the viewer draws it now: its zoom, rotation and pan, at the current
// display speed; the stored image drawn for the as-stored orientation.
PictureFrame viewportFrame(const ViewerState& state, int k, ViewportOrientation orientation,
                           const StoredImageGeometry& stored);

// The whole forward mapping of a frame as one map: plane points to canvas points as drawn after
// the view transform, and on to a picture of pictureWidth x pictureHeight pixels (the canvas
// resampled), so that a picture can be drawn from the plane in one step.
Affine2D canvasTransform(const PictureFrame& frame);
Affine2D pictureTransform(const PictureFrame& frame, int32_t pictureWidth, int32_t pictureHeight);

// The canvas point, as drawn after the view transform, of a plane point; and back, nothing
// when the view cannot be undone.
Point2D canvasPointOfPlane(const PictureFrame& frame, Point2D plane);
std::optional<Point2D> planePointOfCanvas(const PictureFrame& frame, Point2D canvas);
// The same for a picture of pictureWidth x pictureHeight pixels: the canvas resampled.
Point2D picturePointOfPlane(const PictureFrame& frame, Point2D plane, int32_t pictureWidth, int32_t pictureHeight);
std::optional<Point2D> planePointOfPicture(const PictureFrame& frame, Point2D picture, int32_t pictureWidth,
                                           int32_t pictureHeight);

// Voxel (x, y, z) of a slot against a point of its transversal, sagittal or coronal plane: "T"
// runs x across and y down, "S" y across, "C" x across; on "S" and "C" z grows upwards, so
// down = ZDIM − z. The slice coordinate (z, x or y) is the plane's own.
Point2D planePointOfVoxel(ViewportOrientation plane, int32_t ZDIM, const Point3D& voxel);
double sliceOfVoxel(ViewportOrientation plane, const Point3D& voxel);
Point3D voxelOfPlanePoint(ViewportOrientation plane, int32_t ZDIM, Point2D point, double slice);

}  // namespace qv
