#pragma once
// Motion correction of the phases of a 16-bit dynamic series through FSL's mcflirt.
#include <cstdint>
#include <span>

#include "tools/FslVolumeStep.h"

namespace qv {

// Hands the series to mcflirt in a private scratch folder under Temp/ and, when mcflirt has
// ended with success and its result has the series' size and a known voxel type,
// replaces the buffer with it. Without bin/mcflirt, for a single phase ("Motion Correction
// only available for Dynamic Series!"), or on any failure, the buffer stays as it was and the
// result says why. The scratch folder is removed in every case.
FslStepResult DOMOCO(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, float xmm, float ymm,
                     float zmm, const FslSettings& settings);

}  // namespace qv
