/*
 * Declares solvers that return their results through the elements of B and V, although these are
 * passed as const references, and their status through the error code, which callers read with
 * MATHERR() before using the results.
 */
#pragma once
// Square linear systems by Gauss-Jordan elimination with full pivoting (solution, inverse and
// determinant at once), straight-line and multiple linear regressions through the normal
// equations or through the singular value decomposition.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

// On success A holds its inverse and B the solution; both inputs are lost.
void LINEQ(const TMatrix& A, const TVector& B, int32_t LB, int32_t UB, double& DET);

// B[0] is the intercept and B[1] the slope, so B must cover 0..1 and V 0..1 in both directions.
void LINFIT(const TVector& X, const TVector& Y, int32_t LB, int32_t UB, const TVector& B, const TMatrix& V);
void WLINFIT(const TVector& X, const TVector& Y, const TVector& S, int32_t LB, int32_t UB, const TVector& B,
             const TMatrix& V);
void LINMAT(const TVector& X, int32_t LB, int32_t UB, const TMatrix& U);
void SVDLINFIT(const TVector& X, const TVector& Y, int32_t LB, int32_t UB, double SVDTOL, const TVector& B,
               const TMatrix& V);
void WSVDLINFIT(const TVector& X, const TVector& Y, const TVector& S, int32_t LB, int32_t UB, double SVDTOL,
                const TVector& B, const TMatrix& V);

// Row k of X holds observation k in columns 1..NVAR. Without a constant term B[0] and row and
// column 0 of V are set to 0.
void MULFIT(const TMatrix& X, const TVector& Y, int32_t LB, int32_t UB, int32_t NVAR, bool CONSTERM,
            const TVector& B, const TMatrix& V);
void WMULFIT(const TMatrix& X, const TVector& Y, const TVector& S, int32_t LB, int32_t UB, int32_t NVAR,
             bool CONSTERM, const TVector& B, const TMatrix& V);

// SVDTOL decides which singular values are treated as zero; S is ignored for OLS.
void GENSVDFIT(TRegMode MODE, const TMatrix& X, const TVector& Y, const TVector& S, int32_t LB, int32_t UB,
               int32_t NVAR, bool CONSTERM, double SVDTOL, const TVector& B, const TMatrix& V);
void SVDFIT(const TMatrix& X, const TVector& Y, int32_t LB, int32_t UB, int32_t NVAR, bool CONSTERM,
            double SVDTOL, const TVector& B, const TMatrix& V);
void WSVDFIT(const TMatrix& X, const TVector& Y, const TVector& S, int32_t LB, int32_t UB, int32_t NVAR,
             bool CONSTERM, double SVDTOL, const TVector& B, const TMatrix& V);

}  // namespace qv
