#pragma once
// Nelder-Mead downhill simplex minimisation without derivatives; the optimiser of the
// per-voxel gamma-variate fits. Tol is an absolute distance in parameter units.
#include <cstdint>
#include <string>

#include "numerics/MathTypes.h"

namespace qv {

inline constexpr double STEP = 1.5;

void SIMPLEX(TFuncNVar Func, const TVector& X, int32_t Lb, int32_t Ub, int32_t MaxIter, double Tol, double& F_min);

// Logs the next run to FileName (created or emptied); the run closes the log at its end.
void SAVESIMPLEX(const std::string& FileName);

}  // namespace qv
