#pragma once
// The arterial input function, found without user interaction from the early-peaking,
// strongly enhancing voxels, and replaced by its gamma-variate fit.
#include <cstdint>
#include <vector>

#include "perfusion/HemoraState.h"

namespace qv {

// Fills AIFBUFF and the arterial timing values (AIFTTP, AIFBAT, USUALBAT, AIFRETURN,
// AIFPEAKVAL, OVERALLMAX, PERFOFFSET, ARTFACT). The curve is the mean enhancement of the
// arterial voxels, unscaled, so that blood volume and flow come out in mL/100 g and
// mL/100 g/min. Throws HemoraError when a stage finds no voxel (a series without enhancement).
void FINDAIF(HemoraState& state, int vpos);

// Fits the gamma variate to AIFBUFF over the vector indices battime..returntime with the
// optimiser selected last, and replaces AIFBUFF by the fitted curve from frame battime − 1 on.
void GAMMAFITAIF(HemoraState& state, int32_t battime, int32_t returntime, int vpos);


}  // namespace qv
