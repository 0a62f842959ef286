#pragma once
// In-place quicksort of a stretch X[LB..UB], ascending or descending (not stable), and the
// median of a stretch.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

void QSORT(const TVector& X, int32_t LB, int32_t UB);
void DQSORT(const TVector& X, int32_t LB, int32_t UB);
// Unless SORTED, X[LB..UB] is sorted ascending in place first. 0 for an empty stretch.
double MEDIAN(const TVector& X, int32_t LB, int32_t UB, bool SORTED);

}  // namespace qv
