#pragma once
// Nelder-Mead downhill simplex minimisation without derivatives; the optimiser of the
// per-voxel gamma-variate fits. Tol is an absolute distance in parameter units.
#include <cstdint>
#include <string>

#include "numerics/MathTypes.h"

namespace qv {

inline constexpr double STEP = 1.5;
// Iterations between two looks of a minimum search.
inline constexpr int32_t SEARCHITER = 50;

// A look at the point X, whose objective value is F, with what the objective knows beyond its
// values (least squares: its derivatives): it may move X downhill, lowering F, and says whether
// X is then at a minimum to within what Tol allows.
using TMinimumSearch = bool (*)(const TVector& X, double& F, double Tol);

// A run that meets Tol restarts from its best point with a fresh simplex until a restart lowers
// the objective by no more than Tol. A search, when given, looks from the best point every
// SEARCHITER iterations and whenever the run stops: a point it vouches for ends the run, one it
// moves to lower starts a fresh simplex.
void SIMPLEX(TFuncNVar Func, const TVector& X, int32_t Lb, int32_t Ub, int32_t MaxIter, double Tol, double& F_min,
             TMinimumSearch Search = nullptr);

// Logs the next run to FileName (created or emptied); the run closes the log at its end.
void SAVESIMPLEX(const std::string& FileName);

}  // namespace qv
