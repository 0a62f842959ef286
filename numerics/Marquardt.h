#pragma once
// Levenberg-Marquardt minimisation: each iteration solves the Gauss-Newton system with the
// Hessian's diagonal scaled by 1 + λ, searches along the solution, adapts λ and stops when the
// parameters no longer change. The default optimiser of the nonlinear fits.
#include <cstdint>
#include <string>

#include "numerics/MathTypes.h"

namespace qv {

inline constexpr double LAMBDA0 = 0.01;
inline constexpr double LAMBDAMAX = 1000.0;
inline constexpr double FTOL = 1e-10;

// X[Lb..Ub]: start point in, result out. H_inv receives the inverse of the last system
// solved, Det its determinant, G the last gradient. Throws ArithmeticFault when the objective
// or HessGrad faults.
void MARQUARDT(TFuncNVar Func, THessGrad HessGrad, const TVector& X, int32_t Lb, int32_t Ub, int32_t MaxIter,
               double Tol, double& F_min, const TVector& G, const TMatrix& H_inv, double& Det);

// Logs the next run to FileName (created or emptied); the run closes the log at its end.
void SAVEMARQUARDT(const std::string& FileName);

}  // namespace qv
