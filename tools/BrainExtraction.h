#pragma once
// Brain extraction of a 16-bit voxel buffer through FSL's bet.
#include <cstdint>
#include <span>

#include "tools/FslVolumeStep.h"

namespace qv {

// Hands the volume to bet in a private scratch folder under Temp/ and, when bet has ended
// with success and its result has the volume's size, replaces the buffer with the result
// (rounded to whole numbers, halves to even). A CT volume goes to bet with its values outside
// 0..100 set to 0 and the fraction 0.1; other volumes with 0.5; a series of several phases
// with -F (every volume) and no fraction. Without bin/bet, or on any failure, the buffer
// stays as it was and the result says why. The scratch folder is removed in every case.
FslStepResult DOBET(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, float xmm, float ymm,
                    float zmm, bool ct, const FslSettings& settings);

}  // namespace qv
