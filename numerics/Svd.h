#pragma once
// Singular value decomposition A = U·diag(S)·Vᵀ of a matrix with at least as many rows as
// columns (Golub-Reinsch in the EISPACK form: Householder bidiagonalisation, then implicitly
// shifted QR sweeps), and the least-squares solution and reconstruction from it. The singular
// values are not sorted.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

// A (rows LB..UB1, columns LB..UB2) is overwritten with U; S and V are allocated by the caller.
void SV_DECOMP(const TMatrix& A, int32_t LB, int32_t UB1, int32_t UB2, const TVector& S, const TMatrix& V);
void SV_SETZERO(const TVector& S, int32_t LB, int32_t UB, double TOL);
void SV_SOLVE(const TMatrix& U, const TVector& S, const TMatrix& V, const TVector& B, int32_t LB, int32_t UB1,
              int32_t UB2, const TVector& X);
void SV_APPROX(const TMatrix& U, const TVector& S, const TMatrix& V, int32_t LB, int32_t UB1, int32_t UB2,
               const TMatrix& A);

}  // namespace qv
