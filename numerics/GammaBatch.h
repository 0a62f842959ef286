#pragma once
// The gamma-variate model over a run of points at once, with the objective's residuals and
// partial sums, behind GAMMAFIT_FUNCS: one form for each vector width. The two- and four-lane
// forms give the same results bit for bit. The eight-lane form, compiled on its own for AVX-512
// and run only where the processor has it, takes the logarithm and the exponential by table
// and fuses multiplications with additions, and so differs from them within the stated bound.
#include <cstdint>

#include "numerics/MathTypes.h"
#include "numerics/VectorLogExp.h"

// The vectors never cross a real call (see VectorLogExp.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv {

// b: the parameters in b[1..4], with B4 nonzero and all finite; the rest as TRegBatch. False
// when a point was refused (see GAMMAFIT_FUNCS); the outputs then hold no meaningful values.
bool GammaBatchTwoLanes(const double* X, const double* Y, const double* W, int32_t Lb, int32_t Ub, const double* b,
                        double* Ycalc, double* R, double* Partial);
bool GammaBatchFourLanes(const double* X, const double* Y, const double* W, int32_t Lb, int32_t Ub,
                         const double* b, double* Ycalc, double* R, double* Partial);
bool GammaBatchEightLanes(const double* X, const double* Y, const double* W, int32_t Lb, int32_t Ub,
                          const double* b, double* Ycalc, double* R, double* Partial);

namespace gammabatch {

constexpr double kLargestExponent = 705.0;  // above it e^W or B1·e^W might overflow
constexpr double kLargestValue = 1e307;
constexpr double kSmallestNormal = 2.2250738585072014e-308;

// W = B3·ln(x − B2) − (x − B2)/B4 at one vector of two or four points, MINLOG where x <= B2 (the
// model is 0 there). Lanes whose value the point-wise model might not match are marked in
// `refused`.
template <class D>
[[gnu::always_inline]] inline D GammaExponent(D x, const double* b, double inverseB4,
                                              typename vectormath::Lanes<D>::Mask& refused) {
    using namespace vectormath;
    const D one = Splat<D>(1.0);
    const auto after = x > b[2];
    // Points at or before the appearance time take the logarithm of 1 and are dropped.
    const D z = Select<D>(after, x - b[2], one);
    const auto outside = (z < kSmallestNormal) | (z > 1e300);
    refused |= outside;
    const D inDomain = Select<D>(outside, one, z);
    const D logZ = vectorLog(inDomain);
    // z·(1/B4) instead of z/B4: one rounding more, within the stated bound, and no division.
    const D w = logZ * b[3] - z * inverseB4;
    refused |= after & (w > kLargestExponent);
    return Select<D>(after, w, Splat<D>(MINLOG));
}

// B1·e^W, and 0 where W <= MINLOG.
template <class D>
[[gnu::always_inline]] inline D GammaValue(D w, double b1, typename vectormath::Lanes<D>::Mask& refused) {
    using namespace vectormath;
    const D zero = Splat<D>(0.0);
    const auto kept = (w > MINLOG) & (w <= kLargestExponent);
    const D e = vectorExp(Select<D>(kept, w, zero)) * b1;
    refused |= kept & ((e > kLargestValue) | (e < -kLargestValue));
    return Select<D>(kept, e, zero);
}

// R := Y − Ycalc at Lb..Ub and the four partial sums of the (weighted) squares in the order
// TRegBatch states: points K and K + 1 of each group of four in one pair of lanes, K + 2 and
// K + 3 in another, the points after the last group one by one.
template <bool Weighted>
inline void SumResiduals(const double* y, const double* w, const double* ycalc, int32_t lb, int32_t ub, double* r,
                         double* partial) {
    Double2 low{0.0, 0.0}, high{0.0, 0.0};  // partial sums 0, 1 and 2, 3
    int32_t k = lb;
    for (; k + 3 <= ub; k += 4) {
        Double2 y01, y23, v01, v23;
        __builtin_memcpy(&y01, y + k, sizeof y01);
        __builtin_memcpy(&y23, y + k + 2, sizeof y23);
        __builtin_memcpy(&v01, ycalc + k, sizeof v01);
        __builtin_memcpy(&v23, ycalc + k + 2, sizeof v23);
        const Double2 r01 = y01 - v01, r23 = y23 - v23;
        __builtin_memcpy(r + k, &r01, sizeof r01);
        __builtin_memcpy(r + k + 2, &r23, sizeof r23);
        if (Weighted) {
            Double2 w01, w23;
            __builtin_memcpy(&w01, w + k, sizeof w01);
            __builtin_memcpy(&w23, w + k + 2, sizeof w23);
            low += w01 * r01 * r01;
            high += w23 * r23 * r23;
        } else {
            low += r01 * r01;
            high += r23 * r23;
        }
    }
    partial[0] = low[0];
    partial[1] = low[1];
    partial[2] = high[0];
    partial[3] = high[1];
    for (int32_t j = 0; k <= ub; ++k, ++j) {
        r[k] = y[k] - ycalc[k];
        partial[j] += Weighted ? w[k] * r[k] * r[k] : r[k] * r[k];
    }
}

// The batch model on vectors of two or four lanes. The logarithms of a run of points are
// formed in one pass and their exponentials in a second: the iterations of each pass are
// independent, so the processor overlaps their long chains of operations.
template <class D>
[[gnu::always_inline]] inline bool GammaBatch(const double* X, const double* Y, const double* W, int32_t Lb,
                                              int32_t Ub, const double* b, double* Ycalc, double* R,
                                              double* Partial) {
    using Mask = typename vectormath::Lanes<D>::Mask;
    constexpr int32_t kLanes = vectormath::Lanes<D>::kCount;
    constexpr int32_t kRun = 64;
    const double inverseB4 = 1.0 / b[4];
    Mask refused{};
    alignas(64) double w[kRun];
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
                __builtin_memcpy(Ycalc + from + j, &y, sizeof y);
            } else {
                for (int32_t i = 0; i < count; ++i) Ycalc[from + i] = y[i];
            }
            if (j == last) break;
        }
    }
    for (int32_t j = 0; j < kLanes; ++j)
        if (refused[j] != 0) return false;
    if (W != nullptr)
        SumResiduals<true>(Y, W, Ycalc, Lb, Ub, R, Partial);
    else
        SumResiduals<false>(Y, W, Ycalc, Lb, Ub, R, Partial);
    return true;
}

}  // namespace gammabatch
}  // namespace qv

#pragma GCC diagnostic pop
