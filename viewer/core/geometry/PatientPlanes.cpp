/*
 * Relates the plane a viewport shows to patient space, in both directions, for volumes cut along
 * their voxel axes and for image stacks shown as stored. Each public function branches on the
 * orientation: as-stored viewports work from one file's position and cosines through storedPlane,
 * the others from the volume's origin, cosines and voxel sizes. Points go through pointCoord
 * towards the patient and through convCoord back, and a result that is not finite becomes an empty
 * optional. Cursor lookup, reference lines and slice synchronisation are built on these
 * conversions. Plane points count voxel i as spanning i..i+1, whereas voxel coordinates put its
 * centre at i, so half a voxel is added or taken off at each crossing between the two.
 */
#include "viewer/core/geometry/PatientPlanes.h"

#include <algorithm>
#include <cmath>

#include "common/NumberConversion.h"
#include "viewer/core/state/PatientCoordinates.h"

namespace qv {

namespace {

using Vector = std::array<double, 3>;

// Stands in all three coordinates of volLoc's result for an as-stored viewport, which has no
// volume voxel to report.
constexpr float kNoVoxel = 99999.0f;

bool asStored(const ViewportPlane& v) { return v.orientation == ViewportOrientation::AsStored; }

// Widened to double before subtracting, so that close positions far from the origin lose no
// further digits.
Vector difference(const Point3D& a, const Point3D& b) { return {double(a.X) - b.X, double(a.Y) - b.Y, double(a.Z) - b.Z}; }
double dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vector cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Turns a NaN or infinite coordinate into an empty result, so callers have a single failure to
// test for.
std::optional<Point3D> finite(const Point3D& p) {
    if (!isFinite(p)) return std::nullopt;
    return p;
}

// How many stored positions a stack has: its files of one phase.
size_t storedSlices(const VolumeData& slot) {
    const size_t stored = slot.ORIGLOC.size();
    // The count never exceeds the size of ORIGLOC, which makes it a valid bound for indexing.
    // Without a positive ORIGDIM[3], every stored position counts.
    return slot.ORIGDIM[3] > 0 ? std::min(static_cast<size_t>(slot.ORIGDIM[3]), stored) : stored;
}

// The pixel of a stored image taken as its centre.
Point3D referencePixel(const StoredPlane& plane) {
    // Counted from 0 and truncated: 512 columns give 255, and 5 columns give 1. planeCentre and
    // sliderPositionOf must both use this pixel, since slice distances are measured from one to
    // the other.
    return {std::trunc(plane.columns * 0.5f) - 1.0f, std::trunc(plane.rows * 0.5f) - 1.0f, 0.0f};
}

// Patient position of pixel (column, row) of a stored image. Points in the image plane do not
// depend on the slice step, so none is needed.
Point3D storedPoint(const StoredPlane& plane, const Point3D& pixel) {
    return pointCoord(plane.cosines, plane.position, pixel, plane.columnMm, plane.rowMm, 1.0f);
}

// The axis of an as-stored stack: from its first to its last stored position, and the distance
// of neighbouring files along it. A single file takes its slice normal and its stored step.
struct StackAxis {
    Vector direction;
    double step = 0;
};
// The direction has length 1, and the step is never 0, so sliderPositionOf can divide by it.
std::optional<StackAxis> stackAxis(const VolumeData& slot) {
    const size_t count = storedSlices(slot);
    if (count >= 2) {
        // Only the two ends are used, so the step is a mean: 5 positions whose ends lie 12 mm
        // apart give 12 / 4 = 3 mm, even if the files between are unevenly spaced. Ends that
        // coincide or are not finite fall through to the slice normal.
        const Vector d = difference(slot.ORIGLOC[count - 1], slot.ORIGLOC[0]);
        const double length = std::sqrt(dot(d, d));
        if (length > 0 && std::isfinite(length))
            return StackAxis{{d[0] / length, d[1] / length, d[2] / length}, length / static_cast<double>(count - 1)};
    }
    const std::array<float, 3> n = sliceNormal(slot.ORIGIOP);
    const Vector normal{n[0], n[1], n[2]};
    const double length = std::sqrt(dot(normal, normal));
    // A negative sum is kept and makes slices count against the normal; only 0 or a non-finite
    // value is refused.
    const double step = double(slot.ORIGMM[3]) + slot.ORIGSPACING;
    if (!(length > 0) || !std::isfinite(length) || step == 0 || !std::isfinite(step)) return std::nullopt;
    return StackAxis{{normal[0] / length, normal[1] / length, normal[2] / length}, step};
}

// The normal of the plane a viewport shows.
Vector planeNormal(const ViewportPlane& v) {
    // The cosines are indexed from 1: 1..3 are the direction of the voxel X axis and 4..6 that of
    // Y. A sagittal plane holds X fixed, so X is its normal; a coronal plane holds Y fixed.
    // Transversal leaves the switch and takes the slice normal.
    const DirectionCosines& c = v.slot->XYZXYZ;
    switch (v.orientation) {
        case ViewportOrientation::Sagittal: return {c[1], c[2], c[3]};
        case ViewportOrientation::Coronal: return {c[4], c[5], c[6]};
        case ViewportOrientation::Transversal: break;
        case ViewportOrientation::AsStored: {
            const std::array<float, 3> n = sliceNormal(v.slot->ORIGIOP);
            return {n[0], n[1], n[2]};
        }
    }
    const std::array<float, 3> n = sliceNormal(c);
    return {n[0], n[1], n[2]};
}

// Parallel planes (or a plane without a normal) cut nowhere: sin² of their angle below 1e-6.
bool parallel(const Vector& a, const Vector& b) {
    const Vector c = cross(a, b);
    const double aa = dot(a, a), bb = dot(b, b);
    // Uses |a x b|² = |a|²|b|² sin², so neither vector has to be normalised. The limit is an angle
    // of about 0.06 degrees. The negated test also treats a NaN length as parallel.
    return !(aa > 0 && bb > 0) || dot(c, c) <= 1e-6 * aa * bb;
}

// Integer voxel coordinates are voxel centres here, without the half voxel of plane points.
// volumeVoxel is the inverse and needs the same origin, cosines and sizes.
Point3D volumePoint(const VolumeData& s, const Point3D& voxel) {
    return pointCoord(s.XYZXYZ, {s.XORI, s.YORI, s.ZORI}, voxel, s.XMM, s.YMM, s.ZMM);
}

Point3D volumeVoxel(const VolumeData& s, const Point3D& P) {
    return convCoord(s.XYZXYZ, {s.XORI, s.YORI, s.ZORI}, P, s.XMM, s.YMM, s.ZMM);
}

// The segment of an as-stored plane against the stored orientation of the other viewport.
std::optional<std::array<Point3D, 2>> storedSegment(const ViewportPlane& from, const ViewportPlane& to) {
    // The plane comes from the file at the slider position, while the choice of line below depends
    // on the stored orientations of both slots.
    const std::optional<StoredPlane> plane = storedPlane(*from.slot, from.position);
    if (!plane) return std::nullopt;
    const float lastColumn = static_cast<float>(plane->columns - 1), lastRow = static_cast<float>(plane->rows - 1);
    const float middle = std::trunc(plane->rows * 0.5f) - 1.0f;
    const std::array<Point3D, 2> diagonal{Point3D{0, 0, 0}, Point3D{lastColumn, lastRow, 0}};
    const std::array<Point3D, 2> across{Point3D{0, middle, 0}, Point3D{lastColumn, middle, 0}};
    using O = SliceOrientation;
    const O own = from.slot->ORIGORIENT, other = to.slot->ORIGORIENT;
    const std::array<Point3D, 2>* pixels = nullptr;
    if (own == O::Transversal && other == O::Sagittal) pixels = &diagonal;
    else if (own == O::Transversal && other == O::Coronal) pixels = &across;
    else if (own == O::Sagittal && (other == O::Transversal || other == O::Coronal)) pixels = &diagonal;
    else if (own == O::Coronal && other == O::Sagittal) pixels = &diagonal;
    else if (own == O::Coronal && other == O::Transversal) pixels = &across;
    // Equal stored orientations, and any pair not listed above, give no line.
    if (!pixels) return std::nullopt;
    return std::array<Point3D, 2>{storedPoint(*plane, (*pixels)[0]), storedPoint(*plane, (*pixels)[1])};
}

// The segment of a volume plane: its diagonal when both volumes share their cosines, otherwise
// a line chosen by the two captions.
std::optional<std::array<Point3D, 2>> volumeSegment(const ViewportPlane& from, const ViewportPlane& to) {
    const VolumeData& s = *from.slot;
    const float p = static_cast<float>(from.position);
    const float X = static_cast<float>(s.XDIM - 1), Y = static_cast<float>(s.YDIM - 1), Z = static_cast<float>(s.ZDIM - 1);
    using V = ViewportOrientation;
    std::array<Point3D, 2> voxels;
    // With equal cosines both volumes have the same axes, so one diagonal serves either crossing
    // view: seen from the sagittal side, (0,0,p)-(X,Y,p) runs over the full Y range at slice p,
    // and from the coronal side over the full X range. The comparison is exact, so the slightest
    // difference takes the other branch.
    if (s.XYZXYZ == to.slot->XYZXYZ) {
        switch (from.orientation) {
            case V::Transversal: voxels = {Point3D{0, 0, p}, Point3D{X, Y, p}}; break;
            case V::Sagittal: voxels = {Point3D{p, 0, 0}, Point3D{p, Y, Z}}; break;
            case V::Coronal: voxels = {Point3D{0, p, 0}, Point3D{X, p, Z}}; break;
            case V::AsStored: return std::nullopt;
        }
    } else {
        // Here the line follows the one axis that both orientations contain, such as Y for
        // transversal and sagittal. The remaining coordinate is fixed at 0 or at the middle index.
        const float hy = std::trunc(s.YDIM * 0.5f) - 1.0f, hz = std::trunc(s.ZDIM * 0.5f) - 1.0f;
        const V a = from.orientation, b = to.orientation;
        if (a == V::Transversal && b == V::Sagittal) voxels = {Point3D{0, 0, p}, Point3D{0, Y, p}};
        else if (a == V::Transversal && b == V::Coronal) voxels = {Point3D{0, hy, p}, Point3D{X, hy, p}};
        else if (a == V::Sagittal && b == V::Transversal) voxels = {Point3D{p, 0, 0}, Point3D{p, Y, 0}};
        else if (a == V::Sagittal && b == V::Coronal) voxels = {Point3D{p, 0, 0}, Point3D{p, 0, Z}};
        else if (a == V::Coronal && b == V::Sagittal) voxels = {Point3D{0, p, 0}, Point3D{0, p, Z}};
        else if (a == V::Coronal && b == V::Transversal) voxels = {Point3D{0, p, hz}, Point3D{X, p, hz}};
        else return std::nullopt;
    }
    return std::array<Point3D, 2>{volumePoint(s, voxels[0]), volumePoint(s, voxels[1])};
}

}  // namespace

// Finds the stored image at a slider position that counts files, with TDIM phases to each slice.
// Position 9 with 4 phases is slice 9 / 4 = 2. Positions below 0 take the first slice and those
// past the end the last; a stack without positions, or a position that does not convert to an
// integer, gives nothing.
std::optional<StoredPlane> storedPlane(const VolumeData& slot, double position) {
    const size_t slices = storedSlices(slot);
    const std::optional<int64_t> file = truncToInt<int64_t>(position);
    if (slices == 0 || !file) return std::nullopt;
    // The lower bound of 1 keeps a TDIM of 0 from dividing by zero.
    const int64_t slice = std::max<int64_t>(*file, 0) / std::max(slot.TDIM, 1);
    StoredPlane plane;
    plane.cosines = slot.ORIGIOP;
    plane.position = slot.ORIGLOC[static_cast<size_t>(std::min<int64_t>(slice, static_cast<int64_t>(slices) - 1))];
    plane.columnMm = slot.ORIGMM[1];
    plane.rowMm = slot.ORIGMM[2];
    plane.columns = slot.ORIGDIM[1];
    plane.rows = slot.ORIGDIM[2];
    return plane;
}

// The slot is dereferenced without a test, so it must be set, as in the other functions here that
// do not check it themselves.
Point3D volLoc(const ViewportPlane& v, Point2D p) {
    if (asStored(v)) return {kNoVoxel, kNoVoxel, kNoVoxel};
    return voxelOfPlanePoint(v.orientation, v.slot->ZDIM, p, v.position);
}

std::optional<Point3D> patientPosition(const ViewportPlane& v, Point2D p) {
    if (asStored(v)) {
        const std::optional<StoredPlane> plane = storedPlane(*v.slot, v.position);
        if (!plane) return std::nullopt;
        // Plane point (0.5, 0.5) is the centre of pixel (0, 0), hence the half taken off each
        // coordinate.
        return finite(storedPoint(*plane, {static_cast<float>(p.x - 0.5), static_cast<float>(p.y - 0.5), 0}));
    }
    // Back from the pixel's place (voxel i spanning i..i+1) to voxel centres in the plane; the
    // slice coordinate is the shown slice's own.
    Point3D voxel = volLoc(v, p);
    // Only the two in-plane axes move. Shifting the slice coordinate as well would put the point
    // half a slice off the shown plane.
    switch (v.orientation) {
        case ViewportOrientation::Transversal: voxel.X -= 0.5f; voxel.Y -= 0.5f; break;
        case ViewportOrientation::Sagittal: voxel.Y -= 0.5f; voxel.Z -= 0.5f; break;
        case ViewportOrientation::Coronal: voxel.X -= 0.5f; voxel.Z -= 0.5f; break;
        case ViewportOrientation::AsStored: break;
    }
    return finite(volumePoint(*v.slot, voxel));
}

// The inverse of patientPosition for points on the shown plane. For an as-stored image the
// distance from the plane, q.Z, is dropped, so a point off the slice still gets a plane point.
std::optional<Point2D> planePointOf(const ViewportPlane& v, const Point3D& P) {
    if (asStored(v)) {
        const std::optional<StoredPlane> plane = storedPlane(*v.slot, v.position);
        if (!plane) return std::nullopt;
        const Point3D q = convCoord(plane->cosines, plane->position, P, plane->columnMm, plane->rowMm, 1.0f);
        if (!isFinite(q)) return std::nullopt;
        return Point2D{q.X + 0.5, q.Y + 0.5};
    }
    const Point3D q = volumeVoxel(*v.slot, P);
    if (!isFinite(q)) return std::nullopt;
    return planePointOfVoxel(v.orientation, v.slot->ZDIM, {q.X + 0.5f, q.Y + 0.5f, q.Z + 0.5f});
}

// The result is neither rounded nor limited to the slider's range; syncPosition and cursorPosition
// round it. In an as-stored stack it counts files, not slices.
std::optional<double> sliderPositionOf(const ViewportPlane& v, const Point3D& P) {
    if (!asStored(v)) {
        const Point3D q = volumeVoxel(*v.slot, P);
        if (!isFinite(q)) return std::nullopt;
        return sliceOfVoxel(v.orientation, q);
    }
    const std::optional<StackAxis> axis = stackAxis(*v.slot);
    const std::optional<StoredPlane> first = storedPlane(*v.slot, 0);
    if (!axis || !first) return std::nullopt;
    // With a 3 mm step, a point 7.5 mm along the axis is at slice 2.5, which with 4 phases is file
    // 10. Starting from the reference pixel rather than the image corner cancels the in-plane
    // offset of a centre from planeCentre, which matters when the axis is not perpendicular to the
    // images.
    const double slice = dot(difference(P, storedPoint(*first, referencePixel(*first))), axis->direction) / axis->step;
    const double files = slice * std::max(v.slot->TDIM, 1);
    if (!std::isfinite(files)) return std::nullopt;
    return files;
}

std::optional<Point3D> planeCentre(const ViewportPlane& v) {
    if (asStored(v)) {
        const std::optional<StoredPlane> plane = storedPlane(*v.slot, v.position);
        if (!plane) return std::nullopt;
        return finite(storedPoint(*plane, referencePixel(*plane)));
    }
    const VolumeData& s = *v.slot;
    const float p = static_cast<float>(v.position);
    // The midpoint between the first and last voxel centres: 512 voxels give 255.5, not the whole
    // pixel used for as-stored images.
    const float cx = (s.XDIM - 1) * 0.5f, cy = (s.YDIM - 1) * 0.5f, cz = (s.ZDIM - 1) * 0.5f;
    Point3D voxel{cx, cy, p};
    if (v.orientation == ViewportOrientation::Sagittal) voxel = {p, cy, cz};
    if (v.orientation == ViewportOrientation::Coronal) voxel = {cx, p, cz};
    return finite(volumePoint(s, voxel));
}

std::optional<Point2D> picturePointOf(const ViewportPlane& v, const PictureFrame& frame, const Point3D& P,
                                      int32_t pictureWidth, int32_t pictureHeight) {
    // Must come before planePointOf, which dereferences the slot.
    if (!v.slot || pictureWidth <= 0 || pictureHeight <= 0) return std::nullopt;
    const std::optional<Point2D> plane = planePointOf(v, P);
    if (!plane) return std::nullopt;
    const Point2D picture = picturePointOfPlane(frame, *plane, pictureWidth, pictureHeight);
    if (!std::isfinite(picture.x) || !std::isfinite(picture.y)) return std::nullopt;
    return picture;
}

// Goes from control pixel to picture, then to the plane, and from there to both a voxel and a
// patient position. The patient position may be empty in a result that is otherwise present, and
// an as-stored viewport reports kNoVoxel as its voxel.
std::optional<CursorPoint> cursorPointAt(const ViewportPlane& v, const PictureFrame& frame, int32_t controlWidth,
                                         int32_t controlHeight, int32_t pictureWidth, int32_t pictureHeight,
                                         int32_t X, int32_t Y) {
    if (!v.slot || pictureWidth <= 0 || pictureHeight <= 0) return std::nullopt;
    // A pixel stands for its centre, so half is added before scaling.
    const Point2D centre{X + 0.5, Y + 0.5};
    const std::optional<Point2D> plane = planePointOfPicture(
        frame, picturePoint(controlWidth, controlHeight, pictureWidth, pictureHeight, centre), pictureWidth,
        pictureHeight);
    if (!plane || !std::isfinite(plane->x) || !std::isfinite(plane->y)) return std::nullopt;
    return CursorPoint{volLoc(v, *plane), patientPosition(v, *plane)};
}

// Gives the line on plane `from` to be drawn in viewport `to`, in patient coordinates. The segment
// is picked from the orientations rather than computed as the exact intersection; the normals only
// decide whether there is a line at all.
std::optional<std::array<Point3D, 2>> referenceSegment(const ViewportPlane& from, const ViewportPlane& to) {
    if (!from.slot || !to.slot) return std::nullopt;
    const bool canCross = from.orientation != to.orientation ||
                          (asStored(from) && from.slot->ORIGORIENT != to.slot->ORIGORIENT);
    if (!canCross || parallel(planeNormal(from), planeNormal(to))) return std::nullopt;
    const std::optional<std::array<Point3D, 2>> segment = asStored(from) ? storedSegment(from, to)
                                                                         : volumeSegment(from, to);
    if (!segment || !isFinite((*segment)[0]) || !isFinite((*segment)[1])) return std::nullopt;
    return segment;
}

// The follower's kind decides: an as-stored one compares stored orientations, whatever the source
// shows, while a volume follower needs the same viewport orientation and so never follows an
// as-stored source.
bool followsInSync(const ViewportPlane& source, const ViewportPlane& k) {
    if (asStored(k)) return k.slot->ORIGORIENT == source.slot->ORIGORIENT;
    return k.orientation == source.orientation;
}

std::optional<double> syncPosition(const ViewportPlane& source, const ViewportPlane& follower, double maximum,
                                   int32_t gap) {
    const std::optional<Point3D> centre = planeCentre(source);
    if (!centre) return std::nullopt;
    const std::optional<double> nearest = sliderPositionOf(follower, *centre);
    if (!nearest) return std::nullopt;
    // The gap is in slider positions of the follower, which are files for an as-stored stack.
    const double target = *nearest + gap;
    // A target out of range gives nothing instead of being clamped, and the test precedes
    // rounding: with a maximum of 20, 20.3 is refused although it would round to 20. Written as a
    // negation, it refuses NaN too.
    if (!(target >= 0 && target <= maximum)) return std::nullopt;
    return std::nearbyint(target);
}

// Unlike syncPosition, this applies no range, so a point beyond the slices can give a negative
// position or one past the last.
std::optional<double> cursorPosition(const ViewportPlane& v, const Point3D& P) {
    const std::optional<double> position = sliderPositionOf(v, P);
    if (!position) return std::nullopt;
    return std::nearbyint(*position);
}

}  // namespace qv
