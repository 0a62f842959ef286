/*
 * Fits y = B1·(x − B2)^B3·e^(−(x − B2)/B4), taken as 0 up to x = B2, to plain or weighted points.
 * Both public fits go through GENGAMMAFIT, which fills in start values where the chosen optimiser
 * needs them and then hands the model, its derivatives and a batch evaluator to the nonlinear
 * driver. The batch evaluator picks a vector width for the processor and reports false where its
 * results can't be used. Start values come from a linear regression on the logarithm of the model.
 */
#include "numerics/GammaFit.h"

#include <cmath>

#include "numerics/ArithmeticFault.h"
#include "numerics/LinearSystems.h"
#include "numerics/NonlinearFit.h"
#include "numerics/GammaBatch.h"

namespace qv {
namespace {

void GENGAMMAFIT(TRegMode Mode, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
                 int32_t MaxIter, double Tol, const TVector& B, const TMatrix& V) {
    FaultCheck check(Mode == OLS ? "GAMMAFIT" : "WGAMMAFIT");
    const TOptAlgo algo = GETOPTALGO();
    // With any other algorithm B stays as the caller set it, even if it holds nulls.
    if ((algo == NL_MARQ || algo == NL_SIMP || algo == NL_BFGS) && NULLPARAM(B, FIRSTPARAM, LASTPARAM)) {
        APPROXFIT(Mode, X, Y, S, Lb, Ub, B);
        check.Poll();
    }
    // B now holds the start values or the caller's own; V has not been written.
    if (MaxIter == 0) {
        check.Finish();
        return;
    }
    if (Mode == OLS)
        NLFIT(GAMMAFIT_FUNC, GAMMAFIT_DERIV, X, Y, Lb, Ub, MaxIter, Tol, B, FIRSTPARAM, LASTPARAM, V,
              GAMMAFIT_FUNCS);
    else
        WNLFIT(GAMMAFIT_FUNC, GAMMAFIT_DERIV, X, Y, S, Lb, Ub, MaxIter, Tol, B, FIRSTPARAM, LASTPARAM, V,
               GAMMAFIT_FUNCS);
    check.Finish();
}

}  // namespace

double GAMMAFIT_FUNC(double X, const TVector& B) {
    const double* b = B.data();
    if (X <= b[2]) return 0.0;
    const double z = X - b[2];
    // Working with the logarithm lets a tiny value be cut to 0 before the exponential. With B =
    // (2, 1, 1, 2) and X = 3, z = 2, w = ln 2 − 1 ≈ −0.307 and the result is about 1.47.
    const double w = b[3] * std::log(z) - z / b[4];
    if (w <= MINLOG || std::isnan(w)) return 0.0;
    return b[1] * std::exp(w);
}

// The vectors never cross a real call (see VectorLogExp.h).
#pragma GCC diagnostic ignored "-Wpsabi"

bool GammaBatchTwoLanes(const double* X, const double* Y, const double* W, int32_t Lb, int32_t Ub, const double* b,
                        double* Ycalc, double* R, double* Partial) {
    return gammabatch::GammaBatch<Double2>(X, Y, W, Lb, Ub, b, Ycalc, R, Partial);
}

// The same lanes' results four at a time: bit for bit those of the two-lane form.
__attribute__((target("avx2"))) bool GammaBatchFourLanes(const double* X, const double* Y, const double* W,
                                                         int32_t Lb, int32_t Ub, const double* b, double* Ycalc,
                                                         double* R, double* Partial) {
    // The always_inline template is compiled here for AVX2, so this may be called only once the
    // processor is known to support it.
    return gammabatch::GammaBatch<Double4>(X, Y, W, Lb, Ub, b, Ycalc, R, Partial);
}

bool GAMMAFIT_FUNCS(const double* X, const double* Y, const double* W, int32_t Lb, int32_t Ub, const TVector& B,
                    double* Ycalc, double* R, double* Partial) {
    const double* b = B.data();
    // Parameters whose point-wise model could divide by zero or meet an infinity.
    if (!(std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]) && std::isfinite(b[4])) || b[4] == 0.0)
        return false;
    // Tested once per process, so later calls use the same width.
    static const int lanes = __builtin_cpu_supports("avx512f") ? 8 : __builtin_cpu_supports("avx2") ? 4 : 2;
    switch (lanes) {
        case 8: return GammaBatchEightLanes(X, Y, W, Lb, Ub, b, Ycalc, R, Partial);
        case 4: return GammaBatchFourLanes(X, Y, W, Lb, Ub, b, Ycalc, R, Partial);
        default: return GammaBatchTwoLanes(X, Y, W, Lb, Ub, b, Ycalc, R, Partial);
    }
}

// Y must be the model's value at X, not the observation, since each derivative is a multiple of
// it. At the peak, x = B2 + B3·B4, D[2] is 0.
void GAMMAFIT_DERIV(double X, double Y, const TVector& B, const TVector& D) {
    if (X <= B[2]) {
        D[1] = D[2] = D[3] = D[4] = 0.0;
        return;
    }
    const double z = X - B[2];
    D[1] = Y / B[1];
    D[2] = (1.0 / B[4] - B[3] / z) * Y;
    D[3] = Y * std::log(z);
    D[4] = Y * z / (B[4] * B[4]);
}

void APPROXFIT(TRegMode Mode, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
               const TVector& B) {
    double w = MAXNUM;
    for (int32_t k = Lb; k <= Ub; ++k)
        if (X[k] > 0.0 && Y[k] > 0.0 && X[k] < w) w = X[k];
    // Starts just before the first positive point, so its logarithm exists: a first x of 2 gives
    // B2 = 1.8.
    B[2] = static_cast<double>(0.9L * w);

    TMatrix u;
    TVector y1, s1, a;
    TMatrix v2;
    DIMMATRIX(u, Ub, 2);
    DIMVECTOR(y1, Ub);
    DIMVECTOR(s1, Ub);
    DIMVECTOR(a, 2);
    DIMMATRIX(v2, 2, 2);
    int32_t p = Lb - 1;
    for (int32_t k = Lb; k <= Ub; ++k) {
        if (!(Y[k] > 0.0)) continue;
        // Positive points are packed into Lb..p, leaving no gaps for the regression.
        ++p;
        const double t = X[k] - B[2];
        // A positive point at or before the appearance time has no logarithm: the fit faults
        // here instead of optimising from not-a-number start values.
        if (!(t > 0.0)) throw ArithmeticFault("Floating point fault in GAMMAFIT: logarithm of a non-positive number");
        u[p][1] = std::log(t);
        u[p][2] = t;
        y1[p] = std::log(Y[k]);
        // An error s in y is about s/y in ln y, hence the division by Y.
        s1[p] = 1.0 / Y[k];
        if (Mode == WLS) s1[p] = s1[p] * S[k];
    }
    WMULFIT(u, y1, s1, Lb, p, 2, true, a, v2);
    // The regression is ln y = ln B1 + B3·ln t − t/B4, so a = (0.693, 1, −0.5) gives B1 ≈ 2, B3 =
    // 1, B4 = 2. On an error these three keep their old values, though B2 is already replaced.
    if (MATHERR() == 0) {
        B[1] = std::exp(a[0]);
        B[3] = a[1];
        B[4] = -1.0 / a[2];
    }
}

void GAMMAFIT(const TVector& X, const TVector& Y, int32_t Lb, int32_t Ub, int32_t MaxIter, double Tol,
              const TVector& B, const TMatrix& V) {
    // The empty S is not read in OLS mode.
    GENGAMMAFIT(OLS, X, Y, TVector(), Lb, Ub, MaxIter, Tol, B, V);
}

void WGAMMAFIT(const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub, int32_t MaxIter,
               double Tol, const TVector& B, const TMatrix& V) {
    GENGAMMAFIT(WLS, X, Y, S, Lb, Ub, MaxIter, Tol, B, V);
}

}  // namespace qv
