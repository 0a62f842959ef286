#pragma once
// Pearson correlation of two stretches, and the paired Student t statistic of X − Y.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

// Constant X or Y has no correlation: 0 with code MATSING; otherwise code MATOK.
double CORREL(const TVector& X, const TVector& Y, int32_t LB, int32_t UB);
// DOF = N − 1. A constant difference gives T = SGN(mean)·MAXNUM and code MATSING.
void STUDPAIRED(const TVector& X, const TVector& Y, int32_t LB, int32_t UB, double& T, int32_t& DOF);

}  // namespace qv
