#pragma once
// Label expansion: every non-zero voxel at least VOXNB from each face of its phase writes its
// value into the cube of side 2·VOXNB + 1 around it; where cubes overlap, the voxel that comes
// later in buffer order wins. Elements no cube covers become 0.
#include <cstdint>
#include <span>

#include "tools/VoxelBuffer.h"

namespace qv {

// A negative radius counts as 0 (the buffer comes back unchanged).
void MORPHEXPANDBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t VOXNB,
                      int threads);
void MORPHEXPANDBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t VOXNB,
                       int threads);
void MORPHEXPANDBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t VOXNB,
                       int threads);

}  // namespace qv
