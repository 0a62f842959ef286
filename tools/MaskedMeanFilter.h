#pragma once
// Masked mean: every non-zero voxel one voxel or more inside the faces of its phase takes the
// mean of the non-zero voxels of its 3 × 3 × 3 cube, itself included. The voxels are replaced
// in buffer order and later voxels see the new values. The 8- and 16-bit members round the
// mean, halves to even; the 32-bit member keeps it.
#include <cstdint>
#include <span>

namespace qv {

void MEANBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);
void MEANBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);
void MEANBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);

}  // namespace qv
