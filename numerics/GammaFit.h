#pragma once
// The gamma-variate model of a bolus passage curve,
//   y = B1·(x − B2)^B3·e^(−(x − B2)/B4) for x > B2, and 0 before,
// its derivatives, start values from a weighted log-linear regression, and its fit through
// the nonlinear driver with the optimiser, bounds and parameter limit set for the thread.
// It runs once per brain voxel of a perfusion study.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

inline constexpr int32_t FIRSTPARAM = 1;
inline constexpr int32_t LASTPARAM = 4;

double GAMMAFIT_FUNC(double X, const TVector& B);
void GAMMAFIT_DERIV(double X, double Y, const TVector& B, const TVector& D);

// The model and the objective's residuals at the points Lb..Ub at once, as many at a time as
// the processor's vectors hold (a TRegBatch of the nonlinear driver): Ycalc[K] :=
// GAMMAFIT_FUNC(X[K], B) within a relative difference of
//   2^-49·(1 + |B3|·(1 + |ln(X[K] − B2)|) + |(X[K] − B2)/B4|),
// from the vectorised logarithm and exponential and the rounding of W. False for parameters or
// points whose point-wise value might fault (B4 = 0, parameters that are not finite, exponents
// above 705, values beyond 1e307) or lies outside the vector functions' domain; the eight-lane
// form instead raises a fault flag where x − B2 or its quotient by B4 overflows or x is
// infinite. Either way the driver takes the point-wise model.
bool GAMMAFIT_FUNCS(const double* X, const double* Y, const double* W, int32_t Lb, int32_t Ub, const TVector& B,
                    double* Ycalc, double* R, double* Partial);

// Start values B[1..4] (B[2] always; B[1], B[3], B[4] when the regression succeeds).
void APPROXFIT(TRegMode Mode, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
               const TVector& B);

// X, Y: the curve at Lb..Ub; B (0..4) and V (0..4 x 0..4) allocated by the caller. Throws
// ArithmeticFault when a floating-point fault occurs during the fit.
void GAMMAFIT(const TVector& X, const TVector& Y, int32_t Lb, int32_t Ub, int32_t MaxIter, double Tol,
              const TVector& B, const TMatrix& V);
void WGAMMAFIT(const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub, int32_t MaxIter,
               double Tol, const TVector& B, const TMatrix& V);

}  // namespace qv
