#pragma once
// The planes that viewports show, in patient space: where a clicked point lies in the patient,
// where a patient point lies in another viewport and at which slider position, the segments of
// the reference lines and the slice that synchronisation gives a follower. Points that come
// out NaN or infinite (a singular geometry, a zero voxel size) give nothing, so they never
// become pixels or slices.
//
// Plane points follow ViewportGeometry.h: voxel i spans i..i+1. Patient positions follow
// pointCoord: a voxel's centre at its whole index. Slider positions count slices (or files of
// an as-stored viewport) with the shown one at its whole number.
#include <array>
#include <cstdint>
#include <optional>

#include "common/VolumeGeometry.h"
#include "viewer/core/geometry/ViewportGeometry.h"
#include "viewer/core/state/ViewCodes.h"
#include "viewer/core/state/VolumeData.h"

namespace qv {

// What a viewport shows: its slot, its orientation and its slider position.
struct ViewportPlane {
    const VolumeData* slot = nullptr;
    ViewportOrientation orientation = ViewportOrientation::AsStored;
    double position = 0;
};

// The image file at the slider position of an as-stored viewport: the stored cosines and
// pixel sizes and the file's position. File f of a series of TDIM phases lies at slice
// trunc(f / TDIM), as the slider steps TDIM files a slice. Nothing without stored positions.
struct StoredPlane {
    DirectionCosines cosines;
    Point3D position;
    float columnMm = 0, rowMm = 0;
    int32_t columns = 0, rows = 0;
};
std::optional<StoredPlane> storedPlane(const VolumeData& slot, double position);

// The cursor of a transversal, sagittal or coronal viewport at plane point p: VOLLOC, with the
// slider position as its slice coordinate.
Point3D volLoc(const ViewportPlane& viewport, Point2D p);
// The patient position under plane point p: the centre of the pixel's place in the plane of
// the shown slice or file (ABSLOC). Nothing when the viewport shows no plane.
std::optional<Point3D> patientPosition(const ViewportPlane& viewport, Point2D p);

// Where patient point P lies in the viewport's plane, seen along the plane's normal.
std::optional<Point2D> planePointOf(const ViewportPlane& viewport, const Point3D& P);
// The slider position at which the viewport shows the slice nearest to P: the slice coordinate
// of a volume plane; for an as-stored viewport the distance along the stack (from its first to
// its last stored position) in slices, times TDIM.
std::optional<double> sliderPositionOf(const ViewportPlane& viewport, const Point3D& P);
// A patient point of the plane the viewport shows: the plane's centre.
std::optional<Point3D> planeCentre(const ViewportPlane& viewport);

// Where patient point P shows, seen along the plane's normal, in a picture of pictureWidth x
// pictureHeight pixels drawn in frame.
std::optional<Point2D> picturePointOf(const ViewportPlane& viewport, const PictureFrame& frame, const Point3D& P,
                                      int32_t pictureWidth, int32_t pictureHeight);

// The point under control pixel (X, Y), taken at the pixel's centre, of a picture drawn in frame
// and shown in a control of controlWidth x controlHeight: VOLLOC (voxel i spanning i..i+1, so its
// floor is the voxel drawn there) and ABSLOC, which a viewport without stored positions or with
// a singular geometry lacks. Nothing without a picture or when the view cannot be undone.
struct CursorPoint {
    Point3D VOLLOC;
    std::optional<Point3D> ABSLOC;
};
std::optional<CursorPoint> cursorPointAt(const ViewportPlane& viewport, const PictureFrame& frame,
                                         int32_t controlWidth, int32_t controlHeight, int32_t pictureWidth,
                                         int32_t pictureHeight, int32_t X, int32_t Y);

// The segment (two patient points) that plane `from` contributes to the reference lines of
// viewport `to`: where the planes can cross (different captions, or two as-stored series of
// different stored orientations) and are not parallel; nothing otherwise.
std::optional<std::array<Point3D, 2>> referenceSegment(const ViewportPlane& from, const ViewportPlane& to);

// Whether viewport k follows `source` in synchronisation: the same volume plane, or both
// as-stored with the same stored orientation.
bool followsInSync(const ViewportPlane& source, const ViewportPlane& k);
// The slider position of a follower: the slice nearest to the source's plane plus gap, rounded
// half to even; nothing when that falls outside 0..maximum.
std::optional<double> syncPosition(const ViewportPlane& source, const ViewportPlane& follower, double maximum,
                                   int32_t gap);
// The slider position that brings the viewport to the slice nearest to P, rounded half to even.
std::optional<double> cursorPosition(const ViewportPlane& viewport, const Point3D& P);

}  // namespace qv
