#pragma once
// Removal of isolated voxels: CYCLENB passes, each clearing, in buffer order, every non-zero
// voxel one voxel or more inside the faces of its phase whose 3 × 3 × 3 cube holds fewer than
// three non-zero voxels (itself included). A voxel cleared earlier in a pass no longer counts
// for its later neighbours, so a short run of voxels goes from one end within one pass.
#include <cstdint>
#include <span>

namespace qv {

void REMOVESMALLCLUSTERSBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB);
void REMOVESMALLCLUSTERSBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB);
void REMOVESMALLCLUSTERSBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB);

}  // namespace qv
