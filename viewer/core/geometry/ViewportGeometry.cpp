/*
 * Builds the mapping from a plane to its picture, and the way back, out of small affine maps.
 * planeFrame and asStoredFrame gather canvas size, margins, step or scale and the view transform
 * in a PictureFrame. canvasTransform and pictureTransform compose these into one forward map,
 * while planePointOfCanvas and planePointOfPicture undo the same steps in reverse order. The two
 * directions must change together, or a clicked point no longer matches the voxel drawn there.
 * Nothing is kept between calls.
 */
#include "viewer/core/geometry/ViewportGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "viewer/core/loading/PlaneProjection.h"

namespace qv {

std::optional<Affine2D> Affine2D::inverted() const {
    const double det = a * d - b * c;
    // A NaN in a to d makes det NaN, so only the offsets need a test of their own.
    if (det == 0.0 || !std::isfinite(det) || !std::isfinite(tx) || !std::isfinite(ty)) return std::nullopt;
    Affine2D r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // The offset is undone after the linear part: scale 2 with tx = 6 inverts to scale 0.5 with tx
    // = −3, so 2 goes to 10 and back to 2.
    r.tx = -(r.a * tx + r.b * ty);
    r.ty = -(r.c * tx + r.d * ty);
    return r;
}

Affine2D Affine2D::after(const Affine2D& first) const {
    Affine2D m;
    m.a = a * first.a + b * first.c;
    m.b = a * first.b + b * first.d;
    m.c = c * first.a + d * first.c;
    m.d = c * first.b + d * first.d;
    // The first map's offset passes through this map's linear part: scale 2 after a shift of 3
    // gives tx = 6, whereas the other order would give 3.
    m.tx = a * first.tx + b * first.ty + tx;
    m.ty = c * first.tx + d * first.ty + ty;
    return m;
}

bool untouchedView(float rotation, float zoom, VPoint pan) {
    return rotation == 0.0f && zoom == 1.0f && pan.X == 0 && pan.Y == 0;
}

Affine2D viewTransform(float rotation, float zoom, VPoint pan, int32_t width, int32_t height) {
    // Must return before the general formula, which at zoom 1 without rotation or pan would still
    // move the picture by (−1, −1). The test is exact, so a rotation of 360 degrees takes the
    // formula.
    if (untouchedView(rotation, zoom, pan)) return {};
    const double theta = static_cast<double>(rotation) * std::numbers::pi / 180.0;
    const double z = zoom, cosT = std::cos(theta), sinT = std::sin(theta);
    const double cx = width * 0.5, cy = height * 0.5;
    Affine2D m;
    m.a = z * cosT;
    m.b = -z * sinT;
    m.c = z * sinT;
    m.d = z * cosT;
    // Centres at +½: s lands at zoom·R·(s + pan − c − 1) + pan + c.
    const double ux = pan.X - cx - 1.0, uy = pan.Y - cy - 1.0;
    // With width 768, zoom 2 and no rotation or pan, ux = −385 and tx = −770 + 384 = −386, so
    // point 385 lands on the centre, 384.
    m.tx = m.a * ux + m.b * uy + pan.X + cx;
    m.ty = m.c * ux + m.d * uy + pan.Y + cy;
    return m;
}

VPoint panAtStep(VPoint pan, int32_t step) {
    // A step below 1 counts as 1, which also avoids dividing by zero. At step 2 a pan of 5 becomes
    // 2 and a pan of 7 becomes 4.
    const double s = std::max(step, 1);
    return {nearestEven(pan.X / s), nearestEven(pan.Y / s)};
}

PictureRect pictureRect(int32_t controlWidth, int32_t controlHeight, int32_t pictureWidth, int32_t pictureHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0) return {};
    // Fitted as the toolkit fits a size keeping its proportions (integer arithmetic).
    int64_t w = int64_t{controlHeight} * pictureWidth / pictureHeight, h = controlHeight;
    // The full height is tried first and the full width only when that is too wide. A square
    // picture in a 200 x 300 control first gets w = 300, then 200 x 200 with 50 pixels above it.
    if (w > controlWidth) {
        w = controlWidth;
        h = int64_t{controlWidth} * pictureHeight / pictureWidth;
    }
    const auto fw = static_cast<int32_t>(w), fh = static_cast<int32_t>(h);
    return {(controlWidth - fw) / 2, (controlHeight - fh) / 2, fw, fh};
}

Point2D picturePoint(int32_t controlWidth, int32_t controlHeight, int32_t pictureWidth, int32_t pictureHeight,
                     Point2D control) {
    const PictureRect r = pictureRect(controlWidth, controlHeight, pictureWidth, pictureHeight);
    return {(control.x - r.left) * pictureWidth / r.width, (control.y - r.top) * pictureHeight / r.height};
}

Point2D controlPoint(int32_t controlWidth, int32_t controlHeight, int32_t pictureWidth, int32_t pictureHeight,
                     Point2D picture) {
    const PictureRect r = pictureRect(controlWidth, controlHeight, pictureWidth, pictureHeight);
    return {picture.x * r.width / pictureWidth + r.left, picture.y * r.height / pictureHeight + r.top};
}

SlotGeometry slotGeometry(const VolumeData& v) {
    // Filled by position, so this list must follow the member order of SlotGeometry; two swapped
    // voxel sizes would still compile.
    return {v.XDIM, v.YDIM, v.ZDIM, v.XMM, v.YMM, v.ZMM, v.SPACING, v.ORIGORIENT};
}

PlaneSpacing planeSpacing(ViewportOrientation plane, const SlotGeometry& s) {
    const bool coronal = s.ORIGORIENT == SliceOrientation::Coronal;
    // Slices of 4 mm with a 1 mm gap count as 5 mm in a coronal acquisition and as 4 mm in others.
    const float pz = coronal ? s.ZMM + s.SPACING : s.ZMM;
    switch (plane) {
        case ViewportOrientation::Transversal: return {s.XMM, s.YMM};
        case ViewportOrientation::Sagittal: return {s.YMM, pz};
        case ViewportOrientation::Coronal: return {s.XMM, pz};
        case ViewportOrientation::AsStored: break;
    }
    return {};
}

PlaneMargins planeMargins(ViewportOrientation plane, const SlotGeometry& s, int32_t resFact) {
    if (plane == ViewportOrientation::AsStored) return {};
    // Single precision, as the field-of-view sums are kept.
    const PlaneSpacing mm = planeSpacing(plane, s);
    const auto acrossMm = static_cast<float>(mm.across), downMm = static_cast<float>(mm.down);
    const int32_t acrossCount = plane == ViewportOrientation::Sagittal ? s.YDIM : s.XDIM;
    const int32_t downCount = plane == ViewportOrientation::Transversal ? s.YDIM : s.ZDIM;
    // The shorter side in millimetres gets the margin. A sagittal plane of 128 x 40 voxels of 1 x
    // 2 mm measures 128 x 80 mm, so down = 48 / 2 = 24 rows, and 64 rows of 2 mm make 128 mm.
    const float across = static_cast<float>(acrossCount) * acrossMm;
    const float down = static_cast<float>(downCount) * downMm;
    PlaneMargins m;
    // A zero voxel size would divide by zero: no margin then.
    if (across > down && downMm > 0) m.down = static_cast<int32_t>(std::trunc((across - down) / downMm));
    else if (down > across && acrossMm > 0) m.across = static_cast<int32_t>(std::trunc((down - across) / acrossMm));
    // The margins so far count full-resolution voxels; the 24 rows above become 12 canvas pixels
    // at step 2.
    const int32_t r = std::max(resFact, 1);
    m.across = nearestEven(static_cast<double>(m.across) / r);
    m.down = nearestEven(static_cast<double>(m.down) / r);
    return m;
}

VPoint StoredCanvas::pan(VPoint viewportPan) const {
    return {nearestEven(viewportPan.X * shrink), nearestEven(viewportPan.Y * shrink)};
}

StoredCanvas storedCanvas(const StoredImageGeometry& image, float zoom) {
    StoredCanvas c;
    const int64_t X = image.columns, Y = image.rows;
    if (X <= 0 || Y <= 0) return c;
    // Margins as a plane's, in pixels of the axis they extend. Equal spacings take the counts
    // alone, so that square pixels frame exactly as before.
    int64_t across = 0, down = 0;
    const auto usable = [](double mm) { return std::isfinite(mm) && mm > 0; };
    if (usable(image.columnMm) && usable(image.rowMm) && image.columnMm != image.rowMm) {
        const double width = static_cast<double>(X) * image.columnMm, height = static_cast<double>(Y) * image.rowMm;
        if (width > height) down = static_cast<int64_t>(std::trunc((width - height) / image.rowMm));
        else if (height > width) across = static_cast<int64_t>(std::trunc((height - width) / image.columnMm));
    } else {
        across = std::max<int64_t>(Y - X, 0);
        down = std::max<int64_t>(X - Y, 0);
    }
    const int64_t width = X + across, height = Y + down;
    // Zoom 2 allows a side of 1536 pixels and zoom 4 or more 3072, so an enlarged view keeps more
    // of the stored pixels. Zooms up to 1, and NaN, stay at 768.
    const double most = kStoredPictureSide * (zoom > 1 ? std::min(zoom, kStoredCanvasMostZoom) : 1.0f);
    const double larger = static_cast<double>(std::max(width, height));
    if (larger <= most) {
        c.width = static_cast<int32_t>(width);
        c.height = static_cast<int32_t>(height);
        c.left = static_cast<int32_t>(across / 2);
        c.top = static_cast<int32_t>(down / 2);
        c.drawnColumns = static_cast<int32_t>(X);
        c.drawnRows = static_cast<int32_t>(Y);
        return c;
    }
    // For 2000 x 1000 square pixels at zoom 1 the frame is 2000 x 2000, shrink is 0.384, and the
    // image covers 768 x 384 of a 768 x 768 canvas, with top = 192.
    c.shrink = most / larger;
    // At least one pixel, so a very narrow image keeps a width to draw and a scale above zero.
    const auto scaled = [&c](int64_t n) { return std::max<int32_t>(static_cast<int32_t>(std::lround(n * c.shrink)), 1); };
    c.width = scaled(width);
    c.height = scaled(height);
    c.drawnColumns = std::min(scaled(X), c.width);
    c.drawnRows = std::min(scaled(Y), c.height);
    // Taken from the rounded sizes rather than by scaling the margins, so the image cannot run
    // past the canvas.
    c.left = (c.width - c.drawnColumns) / 2;
    c.top = (c.height - c.drawnRows) / 2;
    return c;
}

PictureFrame planeFrame(const VolumeData& slot, ViewportOrientation plane, float rotation, float zoom, VPoint pan,
                        bool fastDisplay) {
    PictureFrame f;
    f.orientation = plane;
    // Chosen first because the plane's size, the margins and the pan must all be taken at the same
    // step to share one canvas.
    f.step = resolutionStep(slot.XDIM, slot.YDIM, fastDisplay);
    const PlaneSize size = planeSize(slot, plane, f.step);
    f.margins = planeMargins(plane, slotGeometry(slot), f.step);
    // At least 1, as pictureTransform divides by the canvas size.
    f.canvasWidth = std::max(size.columns + f.margins.across, 1);
    f.canvasHeight = std::max(size.rows + f.margins.down, 1);
    f.left = f.margins.left();
    f.top = f.margins.top();
    f.view = viewTransform(rotation, zoom, panAtStep(pan, f.step), f.canvasWidth, f.canvasHeight);
    return f;
}

PictureFrame asStoredFrame(const StoredImageGeometry& image, float rotation, float zoom, VPoint pan) {
    PictureFrame f;
    const StoredCanvas canvas = storedCanvas(image, zoom);
    f.canvasWidth = canvas.width;
    f.canvasHeight = canvas.height;
    f.left = canvas.left;
    f.top = canvas.top;
    // The scale comes from the pixels really drawn, not from shrink, which differs by rounding; so
    // the image's far edge maps exactly to left + drawnColumns. An empty image keeps scale 1,
    // which planePointOfCanvas can divide by.
    if (image.columns > 0 && image.rows > 0) {
        f.scaleAcross = static_cast<double>(canvas.drawnColumns) / image.columns;
        f.scaleDown = static_cast<double>(canvas.drawnRows) / image.rows;
    }
    f.view = viewTransform(rotation, zoom, canvas.pan(pan), f.canvasWidth, f.canvasHeight);
    return f;
}

PictureFrame viewportFrame(const ViewerState& s, int k, ViewportOrientation orientation,
                           const StoredImageGeometry& stored) {
    // k must already lie in 0..kViewports − 1, as measuringFrame makes sure before it calls.
    if (orientation == ViewportOrientation::AsStored)
        return asStoredFrame(stored, s.VARROTVAL[k], s.VARZOOMVAL[k], s.VARPANVAL[k]);
    return planeFrame(s.VISUALVOL[k], orientation, s.VARROTVAL[k], s.VARZOOMVAL[k], s.VARPANVAL[k], s.DSPFASTSTATE);
}

Affine2D canvasTransform(const PictureFrame& f) {
    // Canvas pixel centres on the centres of the voxels they show: ((p − ½)/step + ½)·scale + first pixel.
    const double s = f.step;
    Affine2D framing;
    framing.a = f.scaleAcross / s;
    framing.d = f.scaleDown / s;
    // At step 2, scale 1 and no margin this offset is 0.25: the centre of voxel 4, at 4.5, goes to
    // 2.25 + 0.25 = 2.5, the centre of canvas pixel 2. At step 1 only the margin remains.
    framing.tx = (0.5 - 0.5 / s) * f.scaleAcross + f.left;
    framing.ty = (0.5 - 0.5 / s) * f.scaleDown + f.top;
    // The view comes last because it turns and zooms about the centre of the whole canvas, margins
    // included.
    return f.view.after(framing);
}

Affine2D pictureTransform(const PictureFrame& f, int32_t pictureWidth, int32_t pictureHeight) {
    Affine2D resampling;
    // Edges are matched to edges, so no half-pixel term is needed: a canvas 128 wide shown 768
    // wide has scale 6, and its pixel 0 covers 0..6.
    resampling.a = static_cast<double>(pictureWidth) / f.canvasWidth;
    resampling.d = static_cast<double>(pictureHeight) / f.canvasHeight;
    return resampling.after(canvasTransform(f));
}

Point2D canvasPointOfPlane(const PictureFrame& f, Point2D plane) { return canvasTransform(f).map(plane); }

std::optional<Point2D> planePointOfCanvas(const PictureFrame& f, Point2D canvas) {
    const std::optional<Affine2D> back = f.view.inverted();
    if (!back) return std::nullopt;
    const Point2D drawn = back->map(canvas);
    const double s = f.step;
    // The framing of canvasTransform solved for p, so a change there belongs here too. At step 2,
    // scale 1 and no margin, canvas 2.5 gives (2.5 − 0.5) · 2 + 0.5 = 4.5 again.
    return Point2D{((drawn.x - f.left) / f.scaleAcross - 0.5) * s + 0.5,
                   ((drawn.y - f.top) / f.scaleDown - 0.5) * s + 0.5};
}

Point2D picturePointOfPlane(const PictureFrame& f, Point2D plane, int32_t pictureWidth, int32_t pictureHeight) {
    return pictureTransform(f, pictureWidth, pictureHeight).map(plane);
}

std::optional<Point2D> planePointOfPicture(const PictureFrame& f, Point2D picture, int32_t pictureWidth,
                                           int32_t pictureHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0) return std::nullopt;
    return planePointOfCanvas(
        f, {picture.x * f.canvasWidth / pictureWidth, picture.y * f.canvasHeight / pictureHeight});
}

Point2D planePointOfVoxel(ViewportOrientation plane, int32_t ZDIM, const Point3D& v) {
    switch (plane) {
        // The flip works on continuous coordinates, hence no − 1: with ZDIM 40, z = 40 is the top
        // edge, down = 0, and z = 10 gives down = 30.
        case ViewportOrientation::Sagittal: return {v.Y, ZDIM - double(v.Z)};
        case ViewportOrientation::Coronal: return {v.X, ZDIM - double(v.Z)};
        case ViewportOrientation::Transversal:
        case ViewportOrientation::AsStored: break;
    }
    return {v.X, v.Y};
}

double sliceOfVoxel(ViewportOrientation plane, const Point3D& v) {
    switch (plane) {
        case ViewportOrientation::Sagittal: return v.X;
        case ViewportOrientation::Coronal: return v.Y;
        case ViewportOrientation::Transversal:
        case ViewportOrientation::AsStored: break;
    }
    return v.Z;
}

// Undoes planePointOfVoxel and sliceOfVoxel together: on a sagittal plane with ZDIM 40, point (12,
// 30) at slice 5 gives voxel (5, 12, 10). The as-stored orientation is treated like the
// transversal one in all three.
Point3D voxelOfPlanePoint(ViewportOrientation plane, int32_t ZDIM, Point2D p, double slice) {
    auto f = [](double v) { return static_cast<float>(v); };
    switch (plane) {
        case ViewportOrientation::Sagittal: return {f(slice), f(p.x), f(ZDIM - p.y)};
        case ViewportOrientation::Coronal: return {f(p.x), f(slice), f(ZDIM - p.y)};
        case ViewportOrientation::Transversal:
        case ViewportOrientation::AsStored: break;
    }
    return {f(p.x), f(p.y), f(slice)};
}

}  // namespace qv
