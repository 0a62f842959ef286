#pragma once
// A straight length measured on a viewport's picture: both ends taken back through the one view
// transform to the plane shown, each axis scaled by its own millimetres per plane unit. So the
// length is the same at any zoom, rotation, pan, field of view and display speed.
#include <cstdint>
#include <optional>

#include "viewer/core/geometry/ViewportGeometry.h"

namespace qv {

// How a viewport's picture is measured: its frame and the millimetres of one unit of its plane.
struct MeasuringFrame {
    PictureFrame frame;
    PlaneSpacing spacing;
};

// Viewport k as the viewer draws it now: a plane of its slot, or the stored image. Nothing when
// a dimension or voxel size is not positive, since no plane is shown to scale then.
std::optional<MeasuringFrame> measuringFrame(const ViewerState& state, int k, ViewportOrientation orientation,
                                             const StoredImageGeometry& stored);

// The millimetres from picture point `from` to `to` of a pictureWidth x pictureHeight picture;
// nothing when the view cannot be undone (zoom 0) or the picture is empty.
std::optional<double> pictureLengthMm(const MeasuringFrame& measure, Point2D from, Point2D to, int32_t pictureWidth,
                                      int32_t pictureHeight);

}  // namespace qv
