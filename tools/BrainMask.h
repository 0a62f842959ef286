#pragma once
// Brain extraction by intensity: threshold between the robust minimum and maximum, opening,
// the largest connected part, holes filled. Works for CT clipped to the brain window (the
// skull is then 0) and for MR volumes whose brain is brighter than its surroundings.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace qv {

// The 2nd and 98th percentiles of the values: extremes of a few voxels do not move them.
std::pair<float, float> robustRange(std::span<const float> values);

// 1 inside the brain, 0 elsewhere, for one volume of X·Y·Z voxels. The threshold lies at
// fraction (0..1) of the way from the robust minimum to the robust maximum.
std::vector<uint8_t> brainMask(std::span<const float> volume, int32_t X, int32_t Y, int32_t Z, float fraction);

}  // namespace qv
