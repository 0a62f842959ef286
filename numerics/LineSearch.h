#pragma once
// One-dimensional minimisation along a direction (golden-section search after bracketing),
// and the relative convergence test of the optimisers.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

// Minimises Func(X + t·DeltaX) over t; X := X + R·DeltaX with R the best t, F_min the value
// there. Code OPTNONCONV when MaxIter golden-section steps did not reach Tol.
void LINMIN(TFuncNVar Func, const TVector& X, const TVector& DeltaX, int32_t Lb, int32_t Ub, double& R,
            int32_t MaxIter, double Tol, double& F_min);

// Whether every component of X agrees with XRef to the relative tolerance Tol (at least MACHEP).
bool COMPVEC(const TVector& X, const TVector& XRef, int32_t Lb, int32_t Ub, double Tol);

}  // namespace qv
