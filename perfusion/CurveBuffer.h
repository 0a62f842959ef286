/*
 * Gathers and scatters a single voxel's time course, stepping one whole volume per frame from the
 * voxel's frame-0 index.
 */
#pragma once
// One voxel's curve in a frame-major curve buffer ([t·Z + z][y][x]).
#include <span>
#include <vector>

#include "perfusion/HemoraState.h"

namespace qv {

inline void readVoxelCurve(const std::vector<float>& buffer, const VolumeSlot& s, std::size_t mapIndex,
                           std::span<float> curve) {
    const std::size_t stride = static_cast<std::size_t>(s.volumeVoxels());
    // With 128 x 128 x 16 voxels the step is 262144. The curve's length decides how many frames
    // are read, so it must not exceed the buffer's.
    for (std::size_t t = 0; t < curve.size(); ++t) curve[t] = buffer[mapIndex + t * stride];
}

inline void writeVoxelCurve(std::vector<float>& buffer, const VolumeSlot& s, std::size_t mapIndex,
                            std::span<const float> curve) {
    const std::size_t stride = static_cast<std::size_t>(s.volumeVoxels());
    for (std::size_t t = 0; t < curve.size(); ++t) buffer[mapIndex + t * stride] = curve[t];
}

}  // namespace qv
