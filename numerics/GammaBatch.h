#pragma once
// The gamma-variate model over a run of points at once, behind GAMMAFIT_FUNCS: one form for
// each vector width. The two- and four-lane forms give the same results bit for bit. The
// eight-lane form, compiled on its own for AVX-512 and run only where the processor has it,
// takes the logarithm without a division and fuses multiplications with additions, and so
// differs from them within the stated bound.
#include <cstdint>

#include "numerics/MathTypes.h"
#include "numerics/VectorLogExp.h"

// The vectors never cross a real call (see VectorLogExp.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv {

// b: the parameters in b[1..4], with B4 nonzero and all finite. False when a point was refused
// (see GAMMAFIT_FUNCS); Y then holds no meaningful values.
bool GammaBatchTwoLanes(const double* X, int32_t Lb, int32_t Ub, const double* b, double* Y);
bool GammaBatchFourLanes(const double* X, int32_t Lb, int32_t Ub, const double* b, double* Y);
bool GammaBatchEightLanes(const double* X, int32_t Lb, int32_t Ub, const double* b, double* Y);

namespace gammabatch {

constexpr double kLargestExponent = 705.0;  // above it e^W or B1·e^W might overflow

// W = B3·ln(x − B2) − (x − B2)/B4 at one vector of points, MINLOG where x <= B2 (the model is 0
// there). Lanes whose value the point-wise model might not match are marked in `refused`.
template <class D>
[[gnu::always_inline]] inline D GammaExponent(D x, const double* b, double inverseB4,
                                              typename vectormath::Lanes<D>::Mask& refused) {
    using namespace vectormath;
    constexpr double kSmallest = 2.2250738585072014e-308;  // the smallest positive normal double
    const D one = Splat<D>(1.0);
    const auto after = Greater(x, Splat<D>(b[2]));
    // Points at or before the appearance time take the logarithm of 1 and are dropped.
    const D z = Select<D>(after, x - b[2], one);
    const auto outside = Greater(Splat<D>(kSmallest), z) | Greater(z, Splat<D>(1e300));
    refused |= outside;
    const D inDomain = Select<D>(outside, one, z);
    // Where a lookup is one instruction, the logarithm by table: the division of the other
    // was the longest wait of an evaluation.
    D logZ;
    if constexpr (Lanes<D>::kCount == 8)
        logZ = vectorLogByTable(inDomain);
    else
        logZ = vectorLog(inDomain);
    // z·(1/B4) instead of z/B4: one rounding more, within the stated bound, and no division.
    const D w = MulAdd(logZ, b[3], -(z * inverseB4));
    refused |= after & Greater(w, Splat<D>(kLargestExponent));
    return Select<D>(after, w, Splat<D>(MINLOG));
}

// B1·e^W, and 0 where W <= MINLOG.
template <class D>
[[gnu::always_inline]] inline D GammaValue(D w, double b1, typename vectormath::Lanes<D>::Mask& refused) {
    using namespace vectormath;
    constexpr double kLargestValue = 1e307;
    const D zero = Splat<D>(0.0);
    const auto kept = Greater(w, Splat<D>(MINLOG)) & LessEqual(w, Splat<D>(kLargestExponent));
    const D e = vectorExp(Select<D>(kept, w, zero)) * b1;
    refused |= kept & (Greater(e, Splat<D>(kLargestValue)) | Greater(Splat<D>(-kLargestValue), e));
    return Select<D>(kept, e, zero);
}

// The batch model on vectors of two or four lanes. The logarithms of a run of points are
// formed in one pass and their exponentials in a second: the iterations of each pass are
// independent, so the processor overlaps their long chains of operations.
template <class D>
[[gnu::always_inline]] inline bool GammaBatch(const double* X, int32_t Lb, int32_t Ub, const double* b, double* Y) {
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
                __builtin_memcpy(Y + from + j, &y, sizeof y);
            } else {
                for (int32_t i = 0; i < count; ++i) Y[from + i] = y[i];
            }
            if (j == last) break;
        }
    }
    return !vectormath::AnyLane<D>(refused);
}

}  // namespace gammabatch
}  // namespace qv

#pragma GCC diagnostic pop
