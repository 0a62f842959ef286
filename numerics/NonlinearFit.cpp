#include "numerics/NonlinearFit.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <fstream>
#include <utility>
#include <vector>

#include "numerics/ArithmeticFault.h"
#include "numerics/GaussJordan.h"
#include "numerics/GeneticAlgorithm.h"
#include "numerics/Marquardt.h"
#include "numerics/MetropolisHastings.h"
#include "numerics/QuasiNewton.h"
#include "numerics/Simplex.h"
#include "numerics/SimplexSteps.h"
#include "numerics/SimulatedAnnealing.h"
#include "numerics/TextFormat.h"

namespace qv {
namespace {

struct FitState {
    uint8_t MAXPARAM = 10;
    TOptAlgo OPTALGO = NL_MARQ;
    std::string MCFILE = "mcmc.txt";
    TVector GBMIN, GBMAX;
    int32_t GLB = 0, GUB = 0, GFIRSTPAR = 0, GLASTPAR = 0;
    TVector GX, GY, GW, GYCALC, GR, GD;
    TRegFunc GREGFUNC = nullptr;
    TDerivProc GDERIVPROC = nullptr;
    TRegBatch GREGBATCH = nullptr;
    bool BATCHMODEL = true;
    TVector GBATCHYCALC, GBATCHR;  // the batch's values and residuals, kept when they succeed
};
thread_local FitState gFit;

void EnsureBounds(FitState& s) {
    if (!s.GBMIN.HasStorage()) DIMVECTOR(s.GBMIN, s.MAXPARAM);
    if (!s.GBMAX.HasStorage()) DIMVECTOR(s.GBMAX, s.MAXPARAM);
}

bool OutOfBounds(const double* lo, const double* hi, int32_t first, int32_t last, const double* b) {
    for (int32_t i = first; i <= last; ++i)
        if (b[i] < lo[i] || b[i] > hi[i]) return true;
    return false;
}

// The objective's sum through the batch model, its values and residuals written to ycalc and
// r: false when the point-wise model must decide (see TRegBatch). The four partial sums are
// added up in a fixed order.
template <bool Weighted>
bool BatchSum(TRegBatch batch, const double* x, const double* y, const double* w, int32_t lb, int32_t ub,
              const TVector& B, double* ycalc, double* r, double& sum) {
    // A fault raised before this evaluation could not be told apart from one of its own (the
    // batch model computes in doubles only, so their flags are the ones to test).
    if (doubleFaultFlags() != 0) return false;
    double partial[4];
    if (!batch(x, y, Weighted ? w : nullptr, lb, ub, B, ycalc, r, partial)) {
        // Flags it raised on the way belong to values nobody uses.
        clearDoubleFaultFlags();
        return false;
    }
    sum = (partial[0] + partial[1]) + (partial[2] + partial[3]);
    // Also the final additions may overflow: the flags are read once the sum is complete.
    if (doubleFaultFlagsAfter(sum) != 0) {
        clearDoubleFaultFlags();
        return false;
    }
    return sum <= MAX_FUNC;
}

// The sum of (weighted) squared residuals point by point, capped at MAX_FUNC, the values and
// residuals left in GYCALC and GR.
template <bool Weighted>
double PointwiseObjective(const FitState& s, const TVector& B) {
    const double* x = s.GX.data();
    const double* y = s.GY.data();
    const double* w = s.GW.data();
    double* ycalc = s.GYCALC.data();
    double* r = s.GR.data();
    const TRegFunc f = s.GREGFUNC;
    double sum = 0.0;
    int32_t k = s.GLB;
    do {
        ycalc[k] = f(x[k], B);
        r[k] = y[k] - ycalc[k];
        sum += Weighted ? w[k] * r[k] * r[k] : r[k] * r[k];
        ++k;
    } while (k <= s.GUB && !(sum > MAX_FUNC));
    return sum > MAX_FUNC ? MAX_FUNC : sum;
}

// The sum of (weighted) squared residuals; the model values and residuals stay in GYCALC and
// GR for the gradient and Hessian procedures. The batch's values and residuals go to spare
// vectors that take the places of GYCALC and GR when the batch decides.
template <bool Weighted>
double Objective(const TVector& B) {
    FitState& s = gFit;
    if (OutOfBounds(s.GBMIN.data(), s.GBMAX.data(), s.GFIRSTPAR, s.GLASTPAR, B.data())) return MAX_FUNC;
    if (s.GREGBATCH != nullptr && s.BATCHMODEL) {
        double sum = 0.0;
        if (BatchSum<Weighted>(s.GREGBATCH, s.GX.data(), s.GY.data(), s.GW.data(), s.GLB, s.GUB, B,
                               s.GBATCHYCALC.data(), s.GBATCHR.data(), sum)) {
            std::swap(s.GYCALC, s.GBATCHYCALC);
            std::swap(s.GR, s.GBATCHR);
            return sum;
        }
    }
    return PointwiseObjective<Weighted>(s, B);
}

// The same objective for a simplex over a fit with a batch model, which needs only its values:
// the problem is read from the fit state once instead of at every evaluation, and the batch's
// values and residuals stay in the spare vectors (the driver evaluates the full objective again
// at the optimum, for the Hessian).
template <bool Weighted>
class BatchOnlyObjective {
public:
    explicit BatchOnlyObjective(const FitState& s)
        : s_(s), x_(s.GX.data()), y_(s.GY.data()), w_(s.GW.data()), lo_(s.GBMIN.data()), hi_(s.GBMAX.data()),
          ycalc_(s.GBATCHYCALC.data()), r_(s.GBATCHR.data()), lb_(s.GLB), ub_(s.GUB), first_(s.GFIRSTPAR),
          last_(s.GLASTPAR), batch_(s.GREGBATCH) {}

    double operator()(const TVector& B) const {
        if (OutOfBounds(lo_, hi_, first_, last_, B.data())) return MAX_FUNC;
        double sum = 0.0;
        if (BatchSum<Weighted>(batch_, x_, y_, w_, lb_, ub_, B, ycalc_, r_, sum)) return sum;
        return PointwiseObjective<Weighted>(s_, B);
    }

private:
    const FitState& s_;
    const double *x_, *y_, *w_, *lo_, *hi_;
    double *ycalc_, *r_;
    int32_t lb_, ub_, first_, last_;
    TRegBatch batch_;
};

template <bool Weighted>
void Gradient(const TVector& B, const TVector& G) {
    FitState& s = gFit;
    const TVector& d = s.GD;
    for (int32_t i = s.GFIRSTPAR; i <= s.GLASTPAR; ++i) G[i] = 0.0;
    for (int32_t k = s.GLB; k <= s.GUB; ++k) {
        s.GDERIVPROC(s.GX[k], s.GYCALC[k], B, d);
        for (int32_t i = s.GFIRSTPAR; i <= s.GLASTPAR; ++i)
            G[i] = Weighted ? G[i] - d[i] * s.GW[k] * s.GR[k] : G[i] - d[i] * s.GR[k];
    }
    for (int32_t i = s.GFIRSTPAR; i <= s.GLASTPAR; ++i) G[i] = 2.0 * G[i];
}

template <bool Weighted>
void HessGrad(const TVector& B, const TVector& G, const TMatrix& H) {
    FitState& s = gFit;
    const TVector& d = s.GD;
    const int32_t first = s.GFIRSTPAR, last = s.GLASTPAR;
    for (int32_t i = first; i <= last; ++i) {
        G[i] = 0.0;
        for (int32_t j = i; j <= last; ++j) H[i][j] = 0.0;
    }
    for (int32_t k = s.GLB; k <= s.GUB; ++k) {
        s.GDERIVPROC(s.GX[k], s.GYCALC[k], B, d);
        for (int32_t i = first; i <= last; ++i) {
            if (Weighted) {
                G[i] = G[i] - d[i] * s.GW[k] * s.GR[k];
                for (int32_t j = i; j <= last; ++j) H[i][j] = H[i][j] + s.GW[k] * d[i] * d[j];
            } else {
                G[i] = G[i] - d[i] * s.GR[k];
                for (int32_t j = i; j <= last; ++j) H[i][j] = H[i][j] + d[i] * d[j];
            }
        }
    }
    for (int32_t i = first + 1; i <= last; ++i)
        for (int32_t j = first; j <= i - 1; ++j) H[i][j] = H[j][i];
}

// Solves (H + lambda·diag(H))·x = rhs, H symmetric n·n with its lower triangle in h (row by row),
// by a Cholesky factor in `factor`; false where the matrix is not positive definite.
bool DampedSolve(const double* h, int32_t n, double lambda, const double* rhs, double* x, double* factor) {
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j <= i; ++j) {
            double sum = h[i * n + j];
            if (j == i) sum += lambda * sum;
            for (int32_t k = 0; k < j; ++k) sum -= factor[i * n + k] * factor[j * n + k];
            if (j < i) {
                factor[i * n + j] = sum / factor[j * n + j];
            } else {
                if (!(sum > 0.0)) return false;
                factor[i * n + i] = std::sqrt(sum);
            }
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        double sum = rhs[i];
        for (int32_t k = 0; k < i; ++k) sum -= factor[i * n + k] * x[k];
        x[i] = sum / factor[i * n + i];
    }
    for (int32_t i = n - 1; i >= 0; --i) {
        double sum = x[i];
        for (int32_t k = i + 1; k < n; ++k) sum -= factor[k * n + i] * x[k];
        x[i] = sum / factor[i * n + i];
    }
    return true;
}

// Levenberg-Marquardt steps a search takes at most from one point.
constexpr int32_t kSearchSteps = 50;

// The least-squares fits' search for the simplex (a TMinimumSearch). At each point the
// Gauss-Newton model, from the derivatives' matrix H = J'·W·J and the residuals, predicts the
// largest decrease a step can bring, r'·W·J·H⁻¹·J'·W·r; where that is within Tol the point is at
// the minimum. Elsewhere a Levenberg-Marquardt step (H + lambda·diag(H))·d = J'·W·r is taken,
// its damping raised until the step lowers the sum of squares. A positive parameter the model is
// proportional to (the gamma variate's amplitude) is stepped in its logarithm: along the gamma
// variate's valley the amplitude falls by orders of magnitude while the power grows, which
// additive steps follow only a little at a time. A point the model cannot judge (no
// derivatives, outside the bounds, a matrix that is not positive definite, a fault in the
// derivatives or a trial, whose flags it clears) ends the search. Not inlined, so that the
// four-parameter simplex runs the very code the general one runs.
template <bool Weighted>
[[gnu::noinline]] bool GaussNewtonSearch(const TVector& B, double& F, double Tol) {
    FitState& s = gFit;
    if (s.GDERIVPROC == nullptr) return false;
    const int32_t first = s.GFIRSTPAR, last = s.GLASTPAR, n = last - first + 1;
    TVector b, trial;
    DIMVECTOR(b, last);
    DIMVECTOR(trial, last);
    std::copy(B.data(), B.data() + last + 1, b.data());
    std::copy(B.data(), B.data() + last + 1, trial.data());
    const std::size_t size = static_cast<std::size_t>(n);
    std::vector<double> work(2 * size * size + 4 * size);
    double* h = work.data();  // J'·W·J in the step's variables, lower triangle
    double* factor = h + size * size;
    double* jr = factor + size * size;  // J'·W·r in the step's variables
    double* d = jr + size;
    double* scale = d + size;  // the parameter where it is stepped in its logarithm, else 1
    std::vector<char> proportional(size);
    double f = Objective<Weighted>(b);
    if (f >= MAX_FUNC) return false;
    bool moved = false;
    // Moves b by the step d where that lowers the sum of squares.
    const auto takeStepIfLower = [&] {
        for (int32_t i = 0; i < n; ++i) {
            const double bi = b[first + i];
            trial[first + i] = proportional[static_cast<std::size_t>(i)] ? bi * std::exp(d[i]) : bi + d[i];
        }
        double ft = Objective<Weighted>(trial);
        if (doubleFaultFlagsAfter(ft) != 0) {
            clearDoubleFaultFlags();
            return false;
        }
        if (!(ft < f)) return false;
        f = ft;
        std::swap(b, trial);
        moved = true;
        return true;
    };
    bool atMinimum = false;
    double lambda = 1e-3;
    for (int32_t step = 0; !atMinimum && step <= kSearchSteps; ++step) {
        // H and J'·W·r from the residuals the objective left at b.
        std::fill(h, h + size * size, 0.0);
        std::fill(jr, jr + size, 0.0);
        for (int32_t i = 0; i < n; ++i) proportional[static_cast<std::size_t>(i)] = b[first + i] > 0.0;
        const TVector& deriv = s.GD;
        const double* dk = deriv.data() + first;
        for (int32_t k = s.GLB; k <= s.GUB; ++k) {
            const double y = s.GYCALC[k];
            s.GDERIVPROC(s.GX[k], y, b, deriv);
            const double w = Weighted ? s.GW[k] : 1.0;
            const double wr = w * s.GR[k];
            for (int32_t i = 0; i < n; ++i) {
                char& p = proportional[static_cast<std::size_t>(i)];
                p = p && std::fabs(dk[i] * b[first + i] - y) <= 1e-12 * std::fabs(y);
                jr[i] += dk[i] * wr;
                const double wdi = w * dk[i];
                for (int32_t j = 0; j <= i; ++j) h[i * n + j] += wdi * dk[j];
            }
        }
        // In the logarithm's variable the derivative is the parameter times the derivative.
        for (int32_t i = 0; i < n; ++i) {
            scale[i] = proportional[static_cast<std::size_t>(i)] ? b[first + i] : 1.0;
            jr[i] *= scale[i];
            for (int32_t j = 0; j <= i; ++j) h[i * n + j] *= scale[i] * scale[j];
        }
        const bool solved = DampedSolve(h, n, 0.0, jr, d, factor);
        double decrease = 0.0;
        if (solved)
            for (int32_t i = 0; i < n; ++i) decrease += jr[i] * d[i];
        if (doubleFaultFlagsAfter(decrease) != 0) {
            clearDoubleFaultFlags();
            break;
        }
        if (solved && decrease <= Tol) {
            // At the minimum: the model's own step still goes where it is lower, so that the
            // result is as exact as the model (exact for a model linear in its parameters).
            takeStepIfLower();
            atMinimum = true;
        } else if (step < kSearchSteps) {
            bool lower = false;
            for (; lambda <= 1e10 && !lower; lambda *= 10.0)
                lower = DampedSolve(h, n, lambda, jr, d, factor) && takeStepIfLower();
            if (!lower) break;
            lambda *= 0.01;  // a tenth of the damping that succeeded, after the loop's step
        }
    }
    if (moved) {
        std::copy(b.data() + first, b.data() + last + 1, B.data() + first);
        F = f;
    }
    // The simplex polls the flags before every search, so any raised now are the search's own,
    // from trials it did not take.
    std::feclearexcept(kFaultFlags);
    return atMinimum;
}

// The simplex of a four-parameter fit with a batch model (the per-voxel gamma-variate fits):
// vertices as vectors and the batch-only objective, with the same steps and results as SIMPLEX.
// Where the processor has them, its vectors hold all four parameters at once.
template <bool Weighted>
[[gnu::flatten]] void FourParameterSimplex(const FitState& s, const TVector& B, int32_t MaxIter, double Tol,
                                           double& fMin) {
    FourParameterSpace space(s.GFIRSTPAR);
    SimplexRun(space, BatchOnlyObjective<Weighted>(s), B, MaxIter, Tol, fMin, GaussNewtonSearch<Weighted>);
}
template <bool Weighted>
[[gnu::target("avx2"), gnu::flatten]] void FourParameterSimplexAvx2(const FitState& s, const TVector& B,
                                                                    int32_t MaxIter, double Tol, double& fMin) {
    FourParameterSpace space(s.GFIRSTPAR);
    SimplexRun(space, BatchOnlyObjective<Weighted>(s), B, MaxIter, Tol, fMin, GaussNewtonSearch<Weighted>);
}

template <bool Weighted>
void BatchSimplex(const FitState& s, const TVector& B, int32_t MaxIter, double Tol, double& fMin) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        FourParameterSimplexAvx2<Weighted>(s, B, MaxIter, Tol, fMin);
    else
        FourParameterSimplex<Weighted>(s, B, MaxIter, Tol, fMin);
}

void GENNLFIT(TRegMode Mode, TRegFunc RegFunc, TDerivProc DerivProc, const TVector& X, const TVector& Y,
              const TVector& S, int32_t Lb, int32_t Ub, int32_t MaxIter, double Tol, const TVector& B,
              int32_t FirstPar, int32_t LastPar, const TMatrix& V, TRegBatch RegBatch) {
    FaultCheck check(Mode == OLS ? "NLFIT" : "WNLFIT");
    FitState& s = gFit;
    SETGLOBALVAR(Mode, RegFunc, DerivProc, X, Y, S, Lb, Ub, FirstPar, LastPar, RegBatch);
    if (MATHERR() != 0) {
        check.Finish();
        return;
    }
    const TOptAlgo algo = s.OPTALGO;
    if ((algo == NL_MARQ || algo == NL_SIMP || algo == NL_BFGS) && NULLPARAM(B, FirstPar, LastPar)) {
        SETERRCODE(NLNULLPAR);
        check.Finish();
        return;
    }
    const TFuncNVar objective = Mode == OLS ? &Objective<false> : &Objective<true>;
    const THessGrad hessGrad = Mode == OLS ? &HessGrad<false> : &HessGrad<true>;
    const TGradient gradient = Mode == OLS ? &Gradient<false> : &Gradient<true>;
    TVector g;
    DIMVECTOR(g, LastPar);
    double fMin = 0.0, det = 0.0;
    switch (algo) {
        case NL_MARQ:
            MARQUARDT(objective, hessGrad, B, FirstPar, LastPar, MaxIter, Tol, fMin, g, V, det);
            break;
        case NL_SIMP:
            if (s.GREGBATCH != nullptr && s.BATCHMODEL && LastPar - FirstPar == 3) {
                if (Mode == OLS)
                    BatchSimplex<false>(s, B, MaxIter, Tol, fMin);
                else
                    BatchSimplex<true>(s, B, MaxIter, Tol, fMin);
            } else {
                SIMPLEX(objective, B, FirstPar, LastPar, MaxIter, Tol, fMin,
                        Mode == OLS ? OLS_GAUSSNEWTON : WLS_GAUSSNEWTON);
            }
            break;
        case NL_BFGS:
            BFGS(objective, gradient, B, FirstPar, LastPar, MaxIter, Tol, fMin, g, V);
            break;
        case NL_SA:
            SIMANN(objective, B, s.GBMIN, s.GBMAX, FirstPar, LastPar, fMin);
            break;
        case NL_GA:
            GENALG(objective, B, s.GBMIN, s.GBMAX, FirstPar, LastPar, fMin);
            break;
    }
    const int32_t code = MATHERR();
    // Evaluate again at the returned parameters: the optimiser's last evaluation may have been
    // at another point, and the Hessian is built from the residuals that evaluation leaves.
    // A fit that never got inside the bounds scores MAX_FUNC there and is not a result.
    fMin = objective(B);
    check.Poll();
    if (fMin >= MAX_FUNC) {
        SETERRCODE(OPTNONCONV);
        check.Finish();
        return;
    }
    SETERRCODE(code);
    if (algo != NL_MARQ && code == 0) {
        hessGrad(B, g, V);
        GAUSSJORDAN(V, FirstPar, LastPar, LastPar, det);
    }
    check.Finish();
}

void GENSIMFIT(TRegMode Mode, TRegFunc RegFunc, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb,
               int32_t Ub, const TVector& B, int32_t FirstPar, int32_t LastPar, const TMatrix& V) {
    FaultCheck check(Mode == OLS ? "SIMFIT" : "WSIMFIT");
    FitState& s = gFit;
    SETGLOBALVAR(Mode, RegFunc, nullptr, X, Y, S, Lb, Ub, FirstPar, LastPar);
    if (MATHERR() != 0) {
        check.Finish();
        return;
    }
    // Start in the middle of the bounds, each range taken as six standard deviations.
    for (int32_t i = FirstPar; i <= LastPar; ++i) {
        const double r = s.GBMAX[i] - s.GBMIN[i];
        B[i] = s.GBMIN[i] + 0.5 * r;
        for (int32_t j = FirstPar; j <= LastPar; ++j) V[i][j] = j == i ? r * r / 36.0 : 0.0;
    }
    int32_t nCycles = 0, maxSim = 0, savedSim = 0;
    GETMHPARAMS(nCycles, maxSim, savedSim);
    TMatrix xMat;
    TVector bMin;
    DIMMATRIX(xMat, savedSim, LastPar);
    DIMVECTOR(bMin, LastPar);
    double fMin = 0.0;
    HASTINGS(Mode == OLS ? &Objective<false> : &Objective<true>, 2.0, B, V, FirstPar, LastPar, xMat, bMin, fMin);
    check.Poll();
    if (MATHERR() == 0) {
        std::ofstream out;
        out.exceptions(std::ios::failbit | std::ios::badbit);
        out.open(s.MCFILE, std::ios::out | std::ios::trunc);
        for (int32_t i = 1; i <= savedSim; ++i) {
            out << INTSTR(i);
            for (int32_t j = FirstPar; j <= LastPar; ++j) out << FLOATSTR(xMat[i][j]);
            out << '\n';
        }
        out.close();
    }
    check.Finish();
}

}  // namespace

void SETOPTALGO(TOptAlgo Algo) { gFit.OPTALGO = Algo; }
void SETBATCHMODEL(bool On) { gFit.BATCHMODEL = On; }
bool GETBATCHMODEL() { return gFit.BATCHMODEL; }
TOptAlgo GETOPTALGO() { return gFit.OPTALGO; }

void SETMAXPARAM(uint8_t N) {
    FitState& s = gFit;
    if (N < s.MAXPARAM) return;
    DIMVECTOR(s.GBMIN, N);
    DIMVECTOR(s.GBMAX, N);
    s.MAXPARAM = N;
}

uint8_t GETMAXPARAM() { return gFit.MAXPARAM; }

void SETPARAMBOUNDS(uint8_t I, double ParamMin, double ParamMax) {
    FitState& s = gFit;
    EnsureBounds(s);
    if (I > s.MAXPARAM) return;
    if (ParamMax <= ParamMin) return;
    s.GBMIN[I] = ParamMin;
    s.GBMAX[I] = ParamMax;
}

void GETPARAMBOUNDS(uint8_t I, double& ParamMin, double& ParamMax) {
    const FitState& s = gFit;
    if (I > s.MAXPARAM || !s.GBMIN.HasStorage() || !s.GBMAX.HasStorage()) return;
    ParamMin = s.GBMIN[I];
    ParamMax = s.GBMAX[I];
}

void SETMCFILE(const std::string& FileName) { gFit.MCFILE = FileName; }

bool NULLPARAM(const TVector& B, int32_t Lb, int32_t Ub) {
    int32_t i = Lb;
    bool zero;
    do {
        zero = B[i] == 0.0;
        ++i;
    } while (!zero && i <= Ub);
    return zero;
}

void SETGLOBALVAR(TRegMode Mode, TRegFunc RegFunc, TDerivProc DerivProc, const TVector& X, const TVector& Y,
                  const TVector& S, int32_t Lb, int32_t Ub, int32_t FirstPar, int32_t LastPar, TRegBatch RegBatch) {
    FitState& s = gFit;
    if (LastPar > s.MAXPARAM) {
        SETERRCODE(NLMAXPAR);
        return;
    }
    if (LastPar - FirstPar + 1 >= Ub - Lb + 1) {
        SETERRCODE(MATERRDIM);
        return;
    }
    if (Mode == WLS)
        for (int32_t k = Lb; k <= Ub; ++k)
            if (!(S[k] > 0.0)) {
                SETERRCODE(MATSING);
                return;
            }
    s.GX = X;
    s.GY = Y;
    // Fresh work vectors for every fit: nothing of the previous fit may show through.
    DIMVECTOR(s.GW, Ub);
    DIMVECTOR(s.GYCALC, Ub);
    DIMVECTOR(s.GR, Ub);
    s.GW.Fill(0.0);
    s.GYCALC.Fill(0.0);
    s.GR.Fill(0.0);
    if (Mode == WLS)
        for (int32_t k = Lb; k <= Ub; ++k) s.GW[k] = 1.0 / (S[k] * S[k]);
    EnsureBounds(s);
    for (int32_t i = FirstPar; i <= LastPar; ++i)
        if (s.GBMIN[i] >= s.GBMAX[i]) {
            s.GBMIN[i] = -MAX_BOUND;
            s.GBMAX[i] = MAX_BOUND;
        }
    DIMVECTOR(s.GD, LastPar);
    s.GLB = Lb;
    s.GUB = Ub;
    s.GFIRSTPAR = FirstPar;
    s.GLASTPAR = LastPar;
    s.GREGFUNC = RegFunc;
    s.GDERIVPROC = DerivProc;
    s.GREGBATCH = RegBatch;
    if (RegBatch != nullptr) {
        DIMVECTOR(s.GBATCHYCALC, Ub);
        DIMVECTOR(s.GBATCHR, Ub);
        s.GBATCHYCALC.Fill(0.0);
        s.GBATCHR.Fill(0.0);
    }
    SETERRCODE(0);
}

void NLFIT(TRegFunc RegFunc, TDerivProc DerivProc, const TVector& X, const TVector& Y, int32_t Lb, int32_t Ub,
           int32_t MaxIter, double Tol, const TVector& B, int32_t FirstPar, int32_t LastPar, const TMatrix& V,
           TRegBatch RegBatch) {
    GENNLFIT(OLS, RegFunc, DerivProc, X, Y, TVector(), Lb, Ub, MaxIter, Tol, B, FirstPar, LastPar, V, RegBatch);
}

void WNLFIT(TRegFunc RegFunc, TDerivProc DerivProc, const TVector& X, const TVector& Y, const TVector& S,
            int32_t Lb, int32_t Ub, int32_t MaxIter, double Tol, const TVector& B, int32_t FirstPar,
            int32_t LastPar, const TMatrix& V, TRegBatch RegBatch) {
    GENNLFIT(WLS, RegFunc, DerivProc, X, Y, S, Lb, Ub, MaxIter, Tol, B, FirstPar, LastPar, V, RegBatch);
}

void SIMFIT(TRegFunc RegFunc, const TVector& X, const TVector& Y, int32_t Lb, int32_t Ub, const TVector& B,
            int32_t FirstPar, int32_t LastPar, const TMatrix& V) {
    GENSIMFIT(OLS, RegFunc, X, Y, TVector(), Lb, Ub, B, FirstPar, LastPar, V);
}

void WSIMFIT(TRegFunc RegFunc, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
             const TVector& B, int32_t FirstPar, int32_t LastPar, const TMatrix& V) {
    GENSIMFIT(WLS, RegFunc, X, Y, S, Lb, Ub, B, FirstPar, LastPar, V);
}

bool OLS_GAUSSNEWTON(const TVector& B, double& F, double Tol) { return GaussNewtonSearch<false>(B, F, Tol); }
bool WLS_GAUSSNEWTON(const TVector& B, double& F, double Tol) { return GaussNewtonSearch<true>(B, F, Tol); }
double OLS_OBJFUNC(const TVector& B) { return Objective<false>(B); }
double WLS_OBJFUNC(const TVector& B) { return Objective<true>(B); }
void OLS_GRADIENT(const TVector& B, const TVector& G) { Gradient<false>(B, G); }
void WLS_GRADIENT(const TVector& B, const TVector& G) { Gradient<true>(B, G); }
void OLS_HESSGRAD(const TVector& B, const TVector& G, const TMatrix& H) { HessGrad<false>(B, G, H); }
void WLS_HESSGRAD(const TVector& B, const TVector& G, const TMatrix& H) { HessGrad<true>(B, G, H); }

}  // namespace qv
