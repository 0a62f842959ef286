#pragma once
// Blood volume (mL/100 g), blood flow (mL/100 g/min) and mean transit time (s) maps.
#include "perfusion/HemoraState.h"

namespace qv {

// From the fitted curves and the arterial input: 100 × 0.7051282 × curve sum / arterial sum,
// 0 outside 0..100.
void COMPUTECBV(HemoraState& state, int vpos);
// From the deconvolved curves: CBV / curve sum × curve maximum × 60 / CTTR, held to 0..500.
void COMPUTECBF(HemoraState& state, int vpos);
// 60 × CBV / CBF, held to 0..500.
void COMPUTEMTT(HemoraState& state, int vpos);

}  // namespace qv
