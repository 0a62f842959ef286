#pragma once
// Byte-order swap of every element of a voxel buffer (8-bit elements have nothing to swap).
#include <cstdint>
#include <span>

namespace qv {

// The float whose four bytes are those of the value in reverse order.
float FSWAP4R(float value);

void SWAPBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);
void SWAPBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);
void SWAPBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T);

}  // namespace qv
