#pragma once
// Cholesky factor A = L·Lᵀ of a symmetric positive definite matrix (lower triangle of A read).
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

// Code MATNOTPD at the first pivot that is not positive (the rows of L before it are filled).
void CHOLESKY(const TMatrix& A, const TMatrix& L, int32_t LB, int32_t UB);

}  // namespace qv
