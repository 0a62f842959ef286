#pragma once
// Lower cut-off: every element below THRVAL becomes 0; an element equal to it stays.
#include <cstdint>
#include <span>

namespace qv {

void THRBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t THRVAL);
void THRBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t THRVAL);
// THRVAL is compared as a float.
void THRBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t THRVAL);

}  // namespace qv
