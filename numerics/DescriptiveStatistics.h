#pragma once
// Minimum, maximum, mean and standard deviations of the stretch X[LB..UB].
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

// A value that is not a number replaces nothing unless it is X[LB].
double MIN(const TVector& X, int32_t LB, int32_t UB);
double MAX(const TVector& X, int32_t LB, int32_t UB);
// 0 for an empty stretch.
double MEAN(const TVector& X, int32_t LB, int32_t UB);
// About M, corrected to the stretch's own mean; the sample form is 0 for fewer than two values,
// the population form 0 for none.
double STDEV(const TVector& X, int32_t LB, int32_t UB, double M);
double STDEVP(const TVector& X, int32_t LB, int32_t UB, double M);

}  // namespace qv
