#pragma once
// An increasing exponential (a saturation curve),
//   y = B0 + B1·(1 − e^(−B2·x)),
// B0 only with a constant term, else 0. Start values from a weighted straight line through
// ln(YMAX − y) = ln B1 − B2·x; the fit goes through the nonlinear driver with the thread's
// settings. The option of the last fit stays in a per-thread flag, so INCEXPFIT_FUNC evaluates
// the variant last fitted.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

double INCEXPFIT_FUNC(double X, const TVector& B);
void INCEXPFIT_DERIV(double X, double Y, const TVector& B, const TVector& D);

// B[FIRSTPARAM..2] (B sized at least 0..2): start values in (computed when one is 0 and the
// optimiser needs them), fitted parameters out; V the unscaled inverse Gauss-Newton matrix.
// MaxIter = 0 returns the start values. Throws ArithmeticFault on a floating-point fault.
void INCEXPFIT(const TVector& X, const TVector& Y, int32_t Lb, int32_t Ub, bool ConsTerm, int32_t MaxIter,
               double Tol, const TVector& B, const TMatrix& V);
void WINCEXPFIT(const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub, bool ConsTerm,
                int32_t MaxIter, double Tol, const TVector& B, const TMatrix& V);

namespace incexpfit {

inline constexpr int32_t LASTPARAM = 2;
// 0 with the constant term of the last fit, else 1.
int32_t FIRSTPARAM();

void APPROXFIT(TRegMode Mode, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
               const TVector& B);

}  // namespace incexpfit
}  // namespace qv
