#pragma once
// Nelder-Mead downhill simplex minimisation without derivatives; the optimiser of the
// per-voxel gamma-variate fits. Tol is an absolute distance in parameter units.
#include <cstdint>
#include <string>

#include "numerics/MathTypes.h"

namespace qv {

inline constexpr double STEP = 1.5;

// Whether the objective's minimum lies at X, to within what Tol allows (an objective that knows
// more of its problem than its values, as least squares does).
using TMinimumTest = bool (*)(const TVector& X, double Tol);

// A run that meets Tol restarts from its best point with a fresh simplex until a restart lowers
// the objective by no more than Tol, or AtMinimum, when given, vouches for the best point.
void SIMPLEX(TFuncNVar Func, const TVector& X, int32_t Lb, int32_t Ub, int32_t MaxIter, double Tol, double& F_min,
             TMinimumTest AtMinimum = nullptr);

// Logs the next run to FileName (created or emptied); the run closes the log at its end.
void SAVESIMPLEX(const std::string& FileName);

}  // namespace qv
