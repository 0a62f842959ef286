#pragma once
// Motion correction and brain extraction of the working slot through the FSL tools. A tool
// that is missing or fails is reported and its step skipped; the first frame's mask is
// applied to every frame in any case.
#include <cstdint>
#include <span>

#include "perfusion/HemoraState.h"

namespace qv {

// Motion correction, then brain extraction of slot v in place: afterwards every voxel whose
// first-frame mask voxel is 0 is 0 in every frame.
void DOPREPROCESS(HemoraState& state, int v);

// Brain extraction of a flat buffer. For CT (only the first frame, clipped to 0..100 HU, goes
// to bet) the first X·Y·Z values become the brain mask and the rest the clipped series;
// otherwise the whole buffer becomes the extracted series. Without bet, or when bet fails,
// the buffer is left as it was.
void DOBET(HemoraState& state, std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, float XMM,
           float YMM, float ZMM, bool ct);

}  // namespace qv
