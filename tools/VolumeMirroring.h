#pragma once
// Mirroring of a voxel buffer along x, y or z (z within each phase), or reversal of the phases.
// Applying the same mirror twice gives the buffer back.
#include <cstdint>
#include <span>

namespace qv {

void XREVERTBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);
void XREVERTBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);
void XREVERTBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);
void YREVERTBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);
void YREVERTBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);
void YREVERTBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);
void ZREVERTBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);
void ZREVERTBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);
void ZREVERTBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);
void TREVERTBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);
void TREVERTBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);
void TREVERTBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);

}  // namespace qv
