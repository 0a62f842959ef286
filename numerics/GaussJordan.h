#pragma once
// In-place Gauss-Jordan elimination with full pivoting: the square block A[Lb..Ub1][Lb..Ub1]
// becomes its inverse, the columns Ub1 + 1..Ub2 (right-hand sides) the solutions.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

void GAUSSJORDAN(const TMatrix& A, int32_t Lb, int32_t Ub1, int32_t Ub2, double& Det);

}  // namespace qv
