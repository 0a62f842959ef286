#pragma once
// Simulated annealing inside a box, with per-coordinate step lengths that adapt to the
// acceptance ratio (doubling or halving to keep it between 0.4 and 0.6). The nonlinear fits run
// it when NL_SA is chosen, with the parameter bounds as the box. Its settings hold for every
// later call on the thread; an optional log records every temperature stage.
#include <cstdint>
#include <string>

#include "numerics/MathTypes.h"

namespace qv {

// A cycle stops after this many temperature stages even when the temperature is still above
// its floor: with a cooling factor close to 1 the floor could take millions of stages.
inline constexpr int32_t SA_MAXSTAGES = 10000;

// Sets each setting whose argument is acceptable: NT > 0 blocks per stage, NS > 0 sweeps per
// block, NCYCLES ≥ 1 cycles per call, 0 < RT < 1 cooling factor; the others stay.
void INITSAPARAMS(int32_t NT, int32_t NS, int32_t NCYCLES, double RT);
void GETSAPARAMS(int32_t& NT, int32_t& NS, int32_t& NCYCLES, double& RT);

// Logs the next SIMANN call to FILENAME (created or emptied); the call closes the log.
void SA_CREATELOGFILE(const std::string& FILENAME);

// X[LB..UB]: start point in, best point of the last cycle out (always inside
// [XMIN, XMAX]); F_MIN its objective. Seeds the generator with ClockSeed(). Code 0.
void SIMANN(TFuncNVar FUNC, const TVector& X, const TVector& XMIN, const TVector& XMAX, int32_t LB, int32_t UB,
            double& F_MIN);

// The start temperature: the median increase over 50 uniform probes of the box, times 1/ln 2
// (1.0 when no probe went up). X is left as it was given.
double INITTEMP(TFuncNVar FUNC, const TVector& X, const TVector& XMIN, const TVector& RANGE, int32_t LB,
                int32_t UB);

}  // namespace qv
