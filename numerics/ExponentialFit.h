#pragma once
// A sum of decaying exponentials with an optional constant,
//   y = B0 + Σ B[2i − 1]·e^(−B[2i]·x), i = 1..NExp,
// B0 only with a constant term, else 0. Start values come from repeated integration: such a
// sum satisfies a linear relation between y, powers of x and the repeated integrals of y whose
// coefficients make the polynomial with the rates as roots; the amplitudes then follow from a
// linear regression. The fit goes through the nonlinear driver with the thread's settings.
//
// The options of the last fit stay in per-thread flags, so EXPFIT_FUNC evaluates the variant
// last fitted.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

double EXPFIT_FUNC(double X, const TVector& B);
void EXPFIT_DERIV(double X, double Y, const TVector& B, const TVector& D);

// B[FIRSTPARAM..LASTPARAM] (B sized at least 0..2·NExp): start values in (computed when one is 0
// and the optimiser needs them), fitted parameters out; V the unscaled inverse Gauss-Newton
// matrix. MaxIter = 0 returns the start values. Codes: the regressions', MATNONCONV when the
// rates' polynomial has complex roots, then the driver's. Throws ArithmeticFault on a
// floating-point fault.
void EXPFIT(const TVector& X, const TVector& Y, int32_t Lb, int32_t Ub, int32_t NExp, bool ConsTerm,
            int32_t MaxIter, double Tol, const TVector& B, const TMatrix& V);
void WEXPFIT(const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub, int32_t NExp,
             bool ConsTerm, int32_t MaxIter, double Tol, const TVector& B, const TMatrix& V);

namespace expfit {

// Parameter range of the variant last fitted: 0 with the constant term, else 1; 2·NExp.
int32_t FIRSTPARAM();
int32_t LASTPARAM();

// Start values into B for the variant set by the last fit's options.
void APPROXFIT(TRegMode Mode, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
               const TVector& B);

}  // namespace expfit
}  // namespace qv
