#include "numerics/GammaFit.h"

#include <cmath>

#include "numerics/ArithmeticFault.h"
#include "numerics/LinearSystems.h"
#include "numerics/NonlinearFit.h"
#include "numerics/VectorLogExp.h"

namespace qv {
namespace {

void GENGAMMAFIT(TRegMode Mode, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
                 int32_t MaxIter, double Tol, const TVector& B, const TMatrix& V) {
    FaultCheck check(Mode == OLS ? "GAMMAFIT" : "WGAMMAFIT");
    const TOptAlgo algo = GETOPTALGO();
    if ((algo == NL_MARQ || algo == NL_SIMP || algo == NL_BFGS) && NULLPARAM(B, FIRSTPARAM, LASTPARAM)) {
        APPROXFIT(Mode, X, Y, S, Lb, Ub, B);
        check.Poll();
    }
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
    const double w = b[3] * std::log(z) - z / b[4];
    if (w <= MINLOG || std::isnan(w)) return 0.0;
    return b[1] * std::exp(w);
}

// The vectors never cross a real call (see VectorLogExp.h).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr double kLargestExponent = 705.0;  // above it e^W or B1·e^W might overflow

// W = B3·ln(x − B2) − (x − B2)/B4 at one vector of points, MINLOG where x <= B2 (the model is 0
// there). Lanes whose value the point-wise model might not match are marked in `refused`.
template <class D>
[[gnu::always_inline]] inline D GammaExponent(D x, const double* b, double inverseB4,
                                              typename vectormath::Lanes<D>::Mask& refused) {
    using namespace vectormath;
    using Mask = typename Lanes<D>::Mask;
    constexpr double kSmallest = 2.2250738585072014e-308;  // the smallest positive normal double
    const D one = Splat<D>(1.0);
    const Mask after = x > b[2];
    // Points at or before the appearance time take the logarithm of 1 and are dropped.
    const D z = Select<D>(after, x - b[2], one);
    const Mask outside = (z < kSmallest) | (z > 1e300);
    refused |= outside;
    // z·(1/B4) instead of z/B4: one rounding more, within the stated bound, and no division.
    const D w = b[3] * vectorLog(Select<D>(outside, one, z)) - z * inverseB4;
    refused |= after & (w > kLargestExponent);
    return Select<D>(after, w, Splat<D>(MINLOG));
}

// B1·e^W, and 0 where W <= MINLOG.
template <class D>
[[gnu::always_inline]] inline D GammaValue(D w, double b1, typename vectormath::Lanes<D>::Mask& refused) {
    using namespace vectormath;
    using Mask = typename Lanes<D>::Mask;
    constexpr double kLargestValue = 1e307;
    const D zero = Splat<D>(0.0);
    const Mask kept = (w > MINLOG) & ~(w > kLargestExponent);
    const D e = vectorExp(Select<D>(kept, w, zero)) * b1;
    refused |= kept & ((e > kLargestValue) | (e < -kLargestValue));
    return Select<D>(kept, e, zero);
}

// The batch model on vectors of type D; false when a point was refused. The logarithms of a
// run of points are formed in one pass and their exponentials in a second: the iterations of
// each pass are independent, so the processor overlaps their long chains of operations.
template <class D>
[[gnu::always_inline]] inline bool GammaBatch(const double* X, int32_t Lb, int32_t Ub, const double* b, double* Y) {
    using Mask = typename vectormath::Lanes<D>::Mask;
    constexpr int32_t kLanes = vectormath::Lanes<D>::kCount;
    constexpr int32_t kRun = 64;
    const double inverseB4 = 1.0 / b[4];
    Mask refused{};
    alignas(32) double w[kRun];
    for (int32_t from = Lb; from <= Ub; from += kRun) {
        const int32_t count = Ub - from + 1 < kRun ? Ub - from + 1 : kRun;
        // Vectors at offsets 0, kLanes, ..., and a last one that ends with the run's last point
        // and overlaps its neighbour: its lanes' values are the same whichever vector computes
        // them. A run shorter than a vector is padded with B2, which gives 0.
        const int32_t last = count >= kLanes ? count - kLanes : 0;
        D x;
        int32_t j = 0;
        for (;; j += kLanes) {
            if (j > last) j = last;
            if (count >= kLanes) {
                __builtin_memcpy(&x, X + from + j, sizeof x);
            } else {
                x = vectormath::Splat<D>(b[2]);
                for (int32_t i = 0; i < count; ++i) x[i] = X[from + i];
            }
            const D e = GammaExponent(x, b, inverseB4, refused);
            __builtin_memcpy(w + j, &e, sizeof e);
            if (j == last) break;
        }
        for (j = 0;; j += kLanes) {
            if (j > last) j = last;
            D e;
            __builtin_memcpy(&e, w + j, sizeof e);
            const D y = GammaValue(e, b[1], refused);
            if (count >= kLanes) {
                __builtin_memcpy(Y + from + j, &y, sizeof y);
            } else {
                for (int32_t i = 0; i < count; ++i) Y[from + i] = y[i];
            }
            if (j == last) break;
        }
    }
    Mask any = refused;
    for (int32_t j = 1; j < kLanes; ++j) any[0] |= refused[j];
    return any[0] == 0;
}

bool GammaBatchTwoLanes(const double* X, int32_t Lb, int32_t Ub, const double* b, double* Y) {
    return GammaBatch<Double2>(X, Lb, Ub, b, Y);
}

// The same lanes' results four at a time: bit for bit those of the two-lane form.
__attribute__((target("avx2"))) bool GammaBatchFourLanes(const double* X, int32_t Lb, int32_t Ub, const double* b,
                                                         double* Y) {
    return GammaBatch<Double4>(X, Lb, Ub, b, Y);
}

}  // namespace

bool GAMMAFIT_FUNCS(const double* X, int32_t Lb, int32_t Ub, const TVector& B, double* Y) {
    const double* b = B.data();
    // Parameters whose point-wise model could divide by zero or meet an infinity.
    if (!(std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]) && std::isfinite(b[4])) || b[4] == 0.0)
        return false;
    static const bool fourLanes = __builtin_cpu_supports("avx2");
    return fourLanes ? GammaBatchFourLanes(X, Lb, Ub, b, Y) : GammaBatchTwoLanes(X, Lb, Ub, b, Y);
}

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
        ++p;
        const double t = X[k] - B[2];
        // A positive point at or before the appearance time has no logarithm: the fit faults
        // here instead of optimising from not-a-number start values.
        if (!(t > 0.0)) throw ArithmeticFault("Floating point fault in GAMMAFIT: logarithm of a non-positive number");
        u[p][1] = std::log(t);
        u[p][2] = t;
        y1[p] = std::log(Y[k]);
        s1[p] = 1.0 / Y[k];
        if (Mode == WLS) s1[p] = s1[p] * S[k];
    }
    WMULFIT(u, y1, s1, Lb, p, 2, true, a, v2);
    if (MATHERR() == 0) {
        B[1] = std::exp(a[0]);
        B[3] = a[1];
        B[4] = -1.0 / a[2];
    }
}

void GAMMAFIT(const TVector& X, const TVector& Y, int32_t Lb, int32_t Ub, int32_t MaxIter, double Tol,
              const TVector& B, const TMatrix& V) {
    GENGAMMAFIT(OLS, X, Y, TVector(), Lb, Ub, MaxIter, Tol, B, V);
}

void WGAMMAFIT(const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub, int32_t MaxIter,
               double Tol, const TVector& B, const TMatrix& V) {
    GENGAMMAFIT(WLS, X, Y, S, Lb, Ub, MaxIter, Tol, B, V);
}

}  // namespace qv
