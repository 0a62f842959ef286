#pragma once
// The time curve of one voxel of a 4D slot: its stored value in every frame.
#include <optional>
#include <vector>

#include "common/VolumeGeometry.h"
#include "viewer/core/state/VolumeData.h"

namespace qv {

// The values of the voxel nearest to VOLLOC (column, row, slice; each rounded half to even, the
// slice of frame t taken at t * ZDIM + slice in single precision), one per frame. A point that
// is not in the volume, or not a number, has no voxel and no curve.
std::optional<std::vector<float>> voxelTimeCurve(const VolumeData& slot, const Point3D& VOLLOC);

}  // namespace qv
