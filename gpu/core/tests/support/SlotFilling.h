#pragma once
// Volume slots made in the tests, voxel by voxel.
#include <cstdint>
#include <functional>

#include "viewer/core/state/VolumeData.h"

namespace qv::gpu::testing {

using VoxelRule = std::function<int16_t(int32_t x, int32_t y, int32_t z, int32_t t)>;

// A loaded slot of X x Y x Z voxels and T frames of 1 x 1 x 2 mm, voxel (x, y, z) of frame t
// given by the rule.
void fillSlot(VolumeData& v, int32_t X, int32_t Y, int32_t Z, int32_t T, const VoxelRule& rule);

}  // namespace qv::gpu::testing
