#pragma once
// The time curve of one voxel of a 4D slot: its stored value in every frame.
#include <optional>
#include <vector>

#include "common/VolumeGeometry.h"
#include "viewer/core/state/VolumeData.h"

namespace qv {

// The values of the voxel that holds VOLLOC (column, row, slice; voxel i spans i..i+1, so the
// floor of each is the voxel drawn under the pointer, as the picture, ABSLOC and the contour mask
// take it), one per frame. A point that is not in the volume, or not a number, has no voxel and
// no curve.
std::optional<std::vector<float>> voxelTimeCurve(const VolumeData& slot, const Point3D& VOLLOC);

}  // namespace qv
