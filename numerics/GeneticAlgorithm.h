#pragma once
// A genetic algorithm inside a box with diploid individuals: two chromosomes and a dominance
// vector each, the evaluated point (phenotype) being the per-coordinate blend
// (1 − D)·C2 + D·C1. Generations are bred by truncation selection, uniform crossover, mutation
// and a homozygote step. The nonlinear fits run it when NL_GA is chosen, with the parameter
// bounds as the box. Its settings hold for every later call on the thread.
#include <cstdint>
#include <string>

#include "numerics/MathTypes.h"

namespace qv {

// A child that is worse than its worse parent is bred again, at most this many times; after
// that the last child is kept, so a population whose objective never compares (not-a-number)
// cannot stall the run.
inline constexpr int32_t GA_MAXCROSSTRIES = 1000;
// Draws of a second parent different from the first before the next survivor is taken instead.
inline constexpr int32_t GA_MAXPARENTDRAWS = 1000;

// Sets each setting whose argument is acceptable: NP > 0 individuals, NG > 0 generations,
// 0 < SR, MR, HR < 1 survival, mutation and homozygote rates, with at least two survivors
// (Trunc(NP·SR) ≥ 2, counted with the new values); the others stay.
void INITGAPARAMS(int32_t NP, int32_t NG, double SR, double MR, double HR);
void GETGAPARAMS(int32_t& NP, int32_t& NG, double& SR, double& MR, double& HR);

// Logs the next GENALG call to LOGFILENAME (created, with its two header lines); the call
// closes the log.
void GA_CREATELOGFILE(const std::string& LOGFILENAME);

// X[LB..UB] out: the best phenotype evaluated during the run (its value on entry is not used);
// F_MIN its objective. Seeds the generator with ClockSeed(). Code 0.
void GENALG(TFuncNVar FUNC, const TVector& X, const TVector& XMIN, const TVector& XMAX, int32_t LB, int32_t UB,
            double& F_MIN);

}  // namespace qv
