/*
 * Minimizes a function of several variables over a box by random moves of one coordinate at a
 * time, taking uphill moves with a chance that shrinks as a temperature falls. SIMANN seeds the
 * generator and runs the cycles. Each cycle takes its start temperature from INITTEMP, cools stage
 * by stage, asks ACCEPT about each move and leaves its best point in X for the next cycle.
 * Settings and log belong to the thread, so they must be set on the thread that later calls
 * SIMANN.
 */
#include "numerics/SimulatedAnnealing.h"

#include <cmath>
#include <fstream>
#include <vector>

#include "numerics/ArithmeticFault.h"
#include "numerics/RandomGenerators.h"
#include "numerics/Sorting.h"
#include "numerics/TextFormat.h"

namespace qv {
namespace {

struct AnnealingState {
    int32_t SA_NT = 5;
    int32_t SA_NS = 15;
    int32_t SA_NCYCLES = 1;
    double SA_RT = 0.9;
    bool WRITELOGFILE = false;
    std::ofstream LOGFILE;
};
thread_local AnnealingState gSa;

constexpr int kProbes = 50;

// N_INC counts the proposals that do not lower the function, N_ACC those of them let through with
// probability exp(-DELTAF/T). For DELTAF = T ln 2 the chance is one half. A NaN change fails the
// comparisons and is rejected.
bool ACCEPT(double DELTAF, double T, int32_t& N_INC, int32_t& N_ACC) {
    if (DELTAF < 0.0) return true;
    ++N_INC;
    const double r = DELTAF / T;
    if (r > MAXLOG) return false;
    if (std::exp(-r) > RANGEN3()) {
        ++N_ACC;
        return true;
    }
    return false;
}

void SIMANNCYCLE(TFuncNVar FUNC, const TVector& X, const TVector& XMIN, const TVector& XMAX, int32_t LB,
                 int32_t UB, double& F_MIN, const FaultCheck& check) {
    AnnealingState& s = gSa;
    TVector range, deltax, xopt;
    TIntVector nacc;
    DIMVECTOR(range, UB);
    DIMVECTOR(deltax, UB);
    DIMVECTOR(xopt, UB);
    DIMINTVECTOR(nacc, UB);
    for (int32_t i = LB; i <= UB; ++i) {
        range[i] = XMAX[i] - XMIN[i];
        deltax[i] = 0.5 * range[i];
        xopt[i] = X[i];
        nacc[i] = 0;
    }
    double f = FUNC(X);
    F_MIN = f;
    double t = INITTEMP(FUNC, X, XMIN, range, LB, UB);
    check.Poll();
    int32_t iter = 0;
    int32_t nInc, nAcc;
    do {
        nInc = 0;
        nAcc = 0;
        for (int32_t block = 0; block < s.SA_NT; ++block) {
            for (int32_t sweep = 0; sweep < s.SA_NS; ++sweep)
                for (int32_t i = LB; i <= UB; ++i) {
                    const double oldx = X[i];
                    X[i] = X[i] + (2.0 * RANGEN3() - 1.0) * deltax[i];
                    // A step that leaves the box is replaced by a fresh draw over the coordinate's
                    // whole interval, not clipped, so points do not pile up on the bounds.
                    if (X[i] < XMIN[i] || X[i] > XMAX[i]) X[i] = XMIN[i] + RANGEN3() * range[i];
                    const double f1 = FUNC(X);
                    const double deltaf = f1 - f;
                    if (ACCEPT(deltaf, t, nInc, nAcc)) {
                        ++nacc[i];
                        f = f1;
                    } else {
                        X[i] = oldx;
                    }
                    // The walk may climb away from a good point later, so the best one is kept
                    // apart from the current X.
                    if (f < F_MIN) {
                        for (int32_t j = LB; j <= UB; ++j) xopt[j] = X[j];
                        F_MIN = f;
                    }
                }
            for (int32_t i = LB; i <= UB; ++i) {
                // Each sweep tries a coordinate once, so the ratio lies between 0 and 1. With 15
                // sweeps, 12 acceptances give 0.8 and a factor 1 + 2·0.2/0.4 = 2; a ratio of 1
                // triples the step and a ratio of 0 cuts it to a third.
                const double ratio = static_cast<double>(nacc[i]) / s.SA_NS;
                if (ratio > 0.6) {
                    deltax[i] = deltax[i] * (1.0 + 2.0 * (ratio - 0.6) / 0.4);
                    if (deltax[i] > range[i]) deltax[i] = range[i];
                } else if (ratio < 0.4) {
                    deltax[i] = deltax[i] / (1.0 + 2.0 * (0.4 - ratio) / 0.4);
                }
                nacc[i] = 0;
            }
            check.Poll();
        }
        if (s.WRITELOGFILE)
            s.LOGFILE << IntegerField(iter, 4) << "   " << ScientificField(t, 12) << "   " << ScientificField(f, 12)
                      << IntegerField(nInc, 6) << IntegerField(nAcc, 6) << '\n';
        // Cooling is geometric: from T = 1 with a factor of 0.9 the floor of 1e-30 is passed after
        // 656 stages. A stage that accepts no uphill move ends the cycle earlier.
        t = t * s.SA_RT;
        ++iter;
    } while (!(nAcc == 0 || t < 1e-30 || std::fabs(F_MIN) < 1e-30 || iter >= SA_MAXSTAGES));
    for (int32_t i = LB; i <= UB; ++i) X[i] = xopt[i];
}

}  // namespace

void INITSAPARAMS(int32_t NT, int32_t NS, int32_t NCYCLES, double RT) {
    if (NT > 0) gSa.SA_NT = NT;
    if (NS > 0) gSa.SA_NS = NS;
    // One cycle is a valid choice, so a caller can return to the default.
    if (NCYCLES >= 1) gSa.SA_NCYCLES = NCYCLES;
    if (RT > 0.0 && RT < 1.0) gSa.SA_RT = RT;
}

void GETSAPARAMS(int32_t& NT, int32_t& NS, int32_t& NCYCLES, double& RT) {
    NT = gSa.SA_NT;
    NS = gSa.SA_NS;
    NCYCLES = gSa.SA_NCYCLES;
    RT = gSa.SA_RT;
}

void SA_CREATELOGFILE(const std::string& FILENAME) {
    AnnealingState& s = gSa;
    if (s.LOGFILE.is_open()) s.LOGFILE.close();
    s.LOGFILE.clear();
    // The old state is cleared before this call because setting the mask throws at once if a
    // masked bit is still set. A failed open then throws too, before the log flag is raised.
    s.LOGFILE.exceptions(std::ios::failbit | std::ios::badbit);
    s.LOGFILE.open(FILENAME, std::ios::out | std::ios::trunc);
    s.WRITELOGFILE = true;
}

double INITTEMP(TFuncNVar FUNC, const TVector& X, const TVector& XMIN, const TVector& RANGE, int32_t LB,
                int32_t UB) {
    // The probes move X; the cycle goes on from the start point, whose objective it holds.
    TVector probe;
    DIMVECTOR(probe, UB);
    for (int32_t j = 0; j <= UB; ++j) probe[j] = X[j];
    double f = FUNC(probe);
    std::vector<double> increases;
    int32_t i = LB;
    for (int k = 0; k < kProbes; ++k) {
        probe[i] = XMIN[i] + RANGEN3() * RANGE[i];
        const double f1 = FUNC(probe);
        // An infinite increase has no finite median; it says nothing about the scale.
        if (f1 > f && std::isfinite(f1 - f)) increases.push_back(f1 - f);
        f = f1;
        if (++i > UB) i = LB;
    }
    if (increases.empty()) return 1.0;
    TVector deltaf;
    DIMVECTOR(deltaf, static_cast<int32_t>(increases.size()));
    for (std::size_t k = 0; k < increases.size(); ++k) deltaf[static_cast<int32_t>(k) + 1] = increases[k];
    // At this temperature the median increase d is accepted with probability exp(-d/T) = exp(-ln
    // 2), one half. MEDIAN sorts deltaf in place, which is harmless for a local copy.
    const double t = MEDIAN(deltaf, 1, static_cast<int32_t>(increases.size()), false) * INVLN2;
    // The stages need a finite temperature to cool from.
    return std::isfinite(t) ? t : MAXNUM;
}

void SIMANN(TFuncNVar FUNC, const TVector& X, const TVector& XMIN, const TVector& XMAX, int32_t LB, int32_t UB,
            double& F_MIN) {
    FaultCheck check("SIMANN");
    AnnealingState& s = gSa;
    SETERRCODE(0);
    INITGEN(ClockSeed());
    for (int32_t cycle = 1; cycle <= s.SA_NCYCLES; ++cycle) {
        if (s.WRITELOGFILE)
            s.LOGFILE << "Simulated annealing: Cycle " << cycle << "\n\n"
                      << "Iter         T              F        Inc    Acc\n";
        SIMANNCYCLE(FUNC, X, XMIN, XMAX, LB, UB, F_MIN, check);
    }
    if (s.WRITELOGFILE) {
        // The flag is dropped with the file, so a later call writes no log until SA_CREATELOGFILE
        // is called again.
        s.WRITELOGFILE = false;
        s.LOGFILE.close();
    }
    check.Finish();
}

}  // namespace qv
