/*
 * Samples a distribution by a random walk over several cycles. HASTINGS runs HASTINGSCYCLE
 * repeatedly on the same X and V: each completed cycle overwrites them with the mean and
 * covariance of its saved moves, which become the next cycle's start and step shape. The lowest
 * objective is carried through all cycles, and the first error code ends the run.
 */
#include "numerics/MetropolisHastings.h"

#include <cmath>
#include <cstdio>

#include "numerics/ArithmeticFault.h"
#include "numerics/Cholesky.h"
#include "numerics/RandomGenerators.h"

namespace qv {
namespace {

struct SamplerSettings {
    int32_t MH_NCYCLES = 10;
    int32_t MH_MAXSIM = 1000;
    int32_t MH_SAVEDSIM = 1000;
};
thread_local SamplerSettings gMh;

void CALCSD(const TMatrix& V, const TVector& S, int32_t LB, int32_t UB) {
    int32_t code = MATOK;
    for (int32_t i = LB; i <= UB; ++i) {
        // A NaN variance fails this comparison as well and is reported like a non-positive one.
        if (V[i][i] > 0.0) {
            S[i] = std::sqrt(V[i][i]);
        } else {
            code = MATNOTPD;
            break;
        }
    }
    SETERRCODE(code);
}

bool ACCEPT(double DELTAF, double T) {
    if (DELTAF < 0.0) return true;
    // With DELTAF = 2 and T = 2, r is 1 and the move passes when the random number is below e^-1,
    // about 0.37. From MAXLOG on the probability is practically zero, so no number is drawn.
    const double r = DELTAF / T;
    if (r >= MAXLOG) return false;
    return std::exp(-r) > RANGEN3();
}

void HASTINGSCYCLE(TFuncNVar FUNC, double T, const TVector& X, const TMatrix& V, int32_t LB, int32_t UB, bool INDEP,
                   const TMatrix& XMAT, const TVector& X_MIN, double& F_MIN, const FaultCheck& check) {
    const SamplerSettings& s = gMh;
    TVector sd, x1, start;
    TMatrix l;
    DIMVECTOR(sd, UB);
    DIMVECTOR(x1, UB);
    DIMVECTOR(start, UB);
    DIMMATRIX(l, UB, UB);
    if (INDEP)
        CALCSD(V, sd, LB, UB);
    else
        CHOLESKY(V, l, LB, UB);
    if (MATHERR() == MATNOTPD) return;
    // Copying starts at 0, not LB, so that FUNC also finds the caller's values in the elements of
    // x1 that are not sampled.
    for (int32_t i = 0; i <= UB; ++i) {
        start[i] = X[i];
        x1[i] = X[i];
    }

    // Never more saved samples than the moves of a cycle, nor than the caller's matrix holds.
    int32_t saved = s.MH_SAVEDSIM < s.MH_MAXSIM ? s.MH_SAVEDSIM : s.MH_MAXSIM;
    if (saved > XMAT.High()) saved = XMAT.High();
    // With 1000 moves and 200 saved this is 801: accepted moves 801 to 1000 fill rows 1 to 200.
    const int32_t firstSaved = s.MH_MAXSIM - saved + 1;
    // The product is formed in 64 bits because a large MH_MAXSIM would overflow 32.
    const int64_t budget = static_cast<int64_t>(s.MH_MAXSIM) * MH_PROPOSALSPERMOVE;

    double f = FUNC(X);
    int32_t iter = 1, k = 1;
    int64_t proposals = 0;
    while (iter <= s.MH_MAXSIM) {
        if (++proposals > budget) {
            // V is written only after the loop, so restoring X is enough to undo the cycle.
            for (int32_t i = LB; i <= UB; ++i) X[i] = start[i];
            SETERRCODE(MATNONCONV);
            return;
        }
        if (INDEP)
            RANMULTINDEP(X, sd, LB, UB, x1);
        else
            RANMULT(X, l, LB, UB, x1);
        const double f1 = FUNC(x1);
        const double deltaf = f1 - f;
        if (ACCEPT(deltaf, T)) {
            std::fputc('.', stdout);
            for (int32_t i = LB; i <= UB; ++i) X[i] = x1[i];
            if (iter >= firstSaved) {
                for (int32_t i = LB; i <= UB; ++i) XMAT[k][i] = x1[i];
                ++k;
            }
            if (f1 < F_MIN) {
                for (int32_t i = LB; i <= UB; ++i) X_MIN[i] = x1[i];
                F_MIN = f1;
            }
            f = f1;
            // Only accepted moves advance iter; a rejected proposal counts against the budget
            // alone.
            ++iter;
        }
        if ((proposals & 1023) == 0) check.Poll();
    }
    std::fflush(stdout);

    for (int32_t i = LB; i <= UB; ++i) {
        double sum = 0.0;
        for (int32_t r = 1; r <= saved; ++r) sum += XMAT[r][i];
        // The covariance below is taken about this mean, so X must be complete first. The division
        // is valid because HASTINGS has made sure of at least one row.
        X[i] = sum / saved;
    }
    for (int32_t i = LB; i <= UB; ++i) {
        for (int32_t j = i; j <= UB; ++j) {
            double sum = 0.0;
            for (int32_t r = 1; r <= saved; ++r) sum += (XMAT[r][i] - X[i]) * (XMAT[r][j] - X[j]);
            V[i][j] = sum / saved;
        }
        // The left part of row i mirrors rows above it, which earlier passes have already
        // finished.
        for (int32_t j = LB; j < i; ++j) V[i][j] = V[j][i];
    }
    SETERRCODE(MATOK);
}

}  // namespace

void INITMHPARAMS(int32_t NCYCLES, int32_t MAXSIM, int32_t SAVEDSIM) {
    SamplerSettings& s = gMh;
    if (NCYCLES > 0) s.MH_NCYCLES = NCYCLES;
    if (MAXSIM > 0) s.MH_MAXSIM = MAXSIM;
    // The comparison uses the argument, not the stored setting: INITMHPARAMS(5, 0, 200) changes
    // the cycle count but ignores the 200.
    if (SAVEDSIM > 0 && SAVEDSIM <= MAXSIM) s.MH_SAVEDSIM = SAVEDSIM;
    // Saving more moves than a cycle accepts would summarise rows never written.
    if (s.MH_SAVEDSIM > s.MH_MAXSIM) s.MH_SAVEDSIM = s.MH_MAXSIM;
}

void GETMHPARAMS(int32_t& NCYCLES, int32_t& MAXSIM, int32_t& SAVEDSIM) {
    NCYCLES = gMh.MH_NCYCLES;
    MAXSIM = gMh.MH_MAXSIM;
    SAVEDSIM = gMh.MH_SAVEDSIM;
}

void HASTINGS(TFuncNVar FUNC, double T, const TVector& X, const TMatrix& V, int32_t LB, int32_t UB,
              const TMatrix& XMAT, const TVector& X_MIN, double& F_MIN) {
    FaultCheck check("HASTINGS");
    INITGEN(ClockSeed());
    // Starting from the largest number lets the first accepted move below it set X_MIN; the start
    // point itself is not recorded.
    F_MIN = MAXNUM;
    if (XMAT.High() < 1) {
        SETERRCODE(MATERRDIM);
        check.Finish();
        return;
    }
    bool indep = true;
    for (int32_t cycle = 1; cycle <= gMh.MH_NCYCLES; ++cycle) {
        HASTINGSCYCLE(FUNC, T, X, V, LB, UB, indep, XMAT, X_MIN, F_MIN, check);
        if (MATHERR() != 0) break;
        // From the second cycle on V is a sample covariance with off-diagonal terms, which the
        // Cholesky factor turns into correlated steps.
        indep = false;
    }
    check.Finish();
}

}  // namespace qv
