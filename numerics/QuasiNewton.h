#pragma once
// BFGS quasi-Newton minimisation: a line search along the current direction, then the BFGS
// correction of an approximation of the inverse Hessian, until the point stops moving. The
// nonlinear fits run it when NL_BFGS is chosen. An optional log records the objective after
// every iteration.
#include <cstdint>
#include <string>

#include "numerics/MathTypes.h"

namespace qv {

// X[LB..UB]: start point in, point reached out; F_MIN the objective there, G (0..UB) the last
// gradient, H_INV (0..UB x 0..UB) the inverse-Hessian approximation. Code OPTOK when the point
// stopped moving (or the gradient vanished, or the update had nothing left to correct),
// OPTNONCONV after MAXITER iterations. Throws ArithmeticFault when FUNC or GRADIENT faults.
void BFGS(TFuncNVar FUNC, TGradient GRADIENT, const TVector& X, int32_t LB, int32_t UB, int32_t MAXITER,
          double TOL, double& F_MIN, const TVector& G, const TMatrix& H_INV);

// Logs the next run to FILENAME (created or emptied); the run closes the log at its end.
void SAVEBFGS(const std::string& FILENAME);

}  // namespace qv
