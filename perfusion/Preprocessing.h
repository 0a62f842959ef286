#pragma once
// Reducing the loaded series before any perfusion value is computed: a half-size copy, then
// in-plane smoothing of that copy.
#include <cstdint>

#include "perfusion/HemoraState.h"

namespace qv {

// Fills slot v + 4 with slot v at half the in-plane size: the mean of each 2 x 2 block,
// halves to even; the one-voxel frame of every half-size slice stays 0.
void HALFVOLUME(HemoraState& state, int v);

// Smooths slot v in place with an n x n in-plane Gaussian of standard deviation sigma, on the
// calling thread; voxels not above LOWDISPTHR[v] and the border frame become 0.
void SMOOTHVOLUME(HemoraState& state, int v, int32_t n, float sigma);

}  // namespace qv
