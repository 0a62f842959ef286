#pragma once
// The logistic (sigmoid) curve
//   y = B0 + (B1 − B0) / (1 + e^(B3 − B2·x))^B4,
// with B0 (the lower level) only when a constant term is asked for, else 0, and B4 (the
// exponent) only for the general model, else 1. Start values come from a weighted straight-line
// regression on ln((B1 − B0)/(y − B0) − 1) = B3 − B2·x; the fit goes through the nonlinear
// driver with the optimiser, bounds and parameter limit set for the thread. The leakage
// correction of the perfusion program fits its curve with it.
//
// The options of the last fit stay in per-thread flags, so LOGIFIT_FUNC evaluates the variant
// last fitted.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

double LOGIFIT_FUNC(double X, const TVector& B);
void LOGIFIT_DERIV(double X, double Y, const TVector& B, const TVector& D);

// B[FIRSTPARAM..LASTPARAM]: start values in (computed when one of them is 0 and the optimiser
// needs them), fitted parameters out; V the unscaled inverse Gauss-Newton matrix. MaxIter = 0
// returns the start values. Throws ArithmeticFault when a floating-point fault occurs.
void LOGIFIT(const TVector& X, const TVector& Y, int32_t Lb, int32_t Ub, bool ConsTerm, bool General,
             int32_t MaxIter, double Tol, const TVector& B, const TMatrix& V);
void WLOGIFIT(const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub, bool ConsTerm,
              bool General, int32_t MaxIter, double Tol, const TVector& B, const TMatrix& V);

namespace logifit {

// Parameter range of the variant last fitted: 0 with the constant term, else 1; 4 for the
// general model, else 3.
int32_t FIRSTPARAM();
int32_t LASTPARAM();

// Start values into B for the variant set by the last fit's options (B4 := 1 for the general
// model whatever the regression gave).
void APPROXFIT(TRegMode Mode, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
               const TVector& B);

}  // namespace logifit
}  // namespace qv
