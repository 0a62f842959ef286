#pragma once
// Random-walk Metropolis-Hastings sampling of the density proportional to e^(−FUNC(X)/T), in
// cycles: the first proposes independent normal steps sized by the diagonal of the given
// covariance, each later one correlated steps with the covariance of the samples saved in the
// cycle before. Each cycle ends with the point at the mean and the covariance of its saved
// samples. The Markov-chain fit of the nonlinear driver runs it. Its settings hold for every
// later call on the thread. Every accepted move writes one "." to the standard output.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

// A cycle gives up after this many proposals per acceptance it needs: a chain that (almost)
// never accepts would otherwise run for ever.
inline constexpr int32_t MH_PROPOSALSPERMOVE = 1000;

// NCYCLES > 0 cycles per call; MAXSIM > 0 accepted moves per cycle; 0 < SAVEDSIM ≤ MAXSIM
// (the MAXSIM of this call) saved moves at the end of each cycle. Others stay; a MAXSIM below
// the saved count lowers the saved count with it.
void INITMHPARAMS(int32_t NCYCLES, int32_t MAXSIM, int32_t SAVEDSIM);
void GETMHPARAMS(int32_t& NCYCLES, int32_t& MAXSIM, int32_t& SAVEDSIM);

// X[LB..UB]: start point in, mean of the last cycle's saved samples out; V: covariance whose
// diagonal sizes the first cycle's steps in, the saved samples' covariance out (divisor: their
// number). XMAT (rows 1..SAVEDSIM, columns LB..UB) receives the last cycle's saved samples
// (never more rows than it has); X_MIN, F_MIN the lowest objective accepted in any cycle.
// Codes: MATOK; MATNOTPD for a covariance with a non-positive variance or not positive definite
// (the cycle does not start); MATNONCONV when a cycle's proposal budget ran out (X and V are then
// those the cycle started from); MATERRDIM when XMAT has no row 1. Seeds the generator with
// ClockSeed().
void HASTINGS(TFuncNVar FUNC, double T, const TVector& X, const TMatrix& V, int32_t LB, int32_t UB,
              const TMatrix& XMAT, const TVector& X_MIN, double& F_MIN);

}  // namespace qv
