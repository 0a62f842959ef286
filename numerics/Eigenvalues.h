#pragma once
// Eigenvalues of a general real matrix (balancing, reduction to Hessenberg form and the
// double-shift QR iteration, as EISPACK's BALANC, ELMHES and HQR), and the eigenvalues and
// eigenvectors of a symmetric matrix by Jacobi rotations or through the singular value
// decomposition. Indices run over LB..UB as the caller gives them.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

// All eigenvalues of A, in the order the QR iteration isolates them (conjugate pairs side by
// side, the positive imaginary part first); A is destroyed. The code is HQR's.
void EIGENVALS(const TMatrix& A, int32_t LB, int32_t UB, const TCompVector& LAMBDA);
// Balances A in place by permutations and power-of-2 scalings. Rows or columns that are not
// finite are left unscaled.
void BALANCE(const TMatrix& A, int32_t LB, int32_t UB, int32_t& I_LOW, int32_t& I_IGH, const TVector& SCALE);
void ELMHES(const TMatrix& A, int32_t LB, int32_t UB, int32_t I_LOW, int32_t I_IGH, const TIntVector& I_INT);
// Code MATOK, or −EN when the iteration budget of 30·N steps ran out at eigenvalue EN.
void HQR(const TMatrix& H, int32_t LB, int32_t UB, int32_t I_LOW, int32_t I_IGH, const TCompVector& LAMBDA);
// Symmetric A (upper triangle used and destroyed): LAMBDA decreasing, V's columns the
// eigenvectors with a non-negative first component. More than MAXITER rotations: MATNONCONV.
void JACOBI(const TMatrix& A, int32_t LB, int32_t UB, int32_t MAXITER, double TOL, const TVector& LAMBDA,
            const TMatrix& V);
// Symmetric positive semi-definite A through the SVD (A overwritten); for an indefinite A the
// absolute values of the eigenvalues.
void EIGENSYM(const TMatrix& A, int32_t LB, int32_t UB, const TVector& LAMBDA, const TMatrix& V);

}  // namespace qv
