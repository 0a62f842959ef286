// Compiled for AVX-512 (see CMakeLists.txt): nothing else may live here, since any inline
// function this file instantiated could be the copy the linker keeps for the whole program.
#include <immintrin.h>

#include "numerics/GammaBatch.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv {
namespace {

using namespace gammabatch;

// As GammaExponent, with the eight-lane logarithm by table and with fewer tests, since the
// objective also takes the point-wise model where the batch raises a fault flag: points at or
// before B2 are kept out of the logarithm by its lane mask, and a large z is not refused, since
// where its quotient by B4 overflows the flag is raised. A subnormal z is refused: the table
// would be read at the wrong sixteenth.
[[gnu::always_inline]] inline __m512d Exponent(__m512d x, const double* b, double inverseB4, __mmask8& refused) {
    const __m512d b2 = _mm512_set1_pd(b[2]);
    const __mmask8 after = _mm512_cmp_pd_mask(x, b2, _CMP_GT_OQ);
    const __m512d z = _mm512_sub_pd(x, b2);
    refused |= _mm512_mask_cmp_pd_mask(after, z, _mm512_set1_pd(kSmallestNormal), _CMP_LT_OQ);
    const Double8 logZ = vectorLogByTable(reinterpret_cast<Double8>(z), after);
    const Double8 w = vectormath::MulAdd(logZ, b[3], -(reinterpret_cast<Double8>(z) * inverseB4));
    return _mm512_mask_blend_pd(after, _mm512_set1_pd(MINLOG), reinterpret_cast<__m512d>(w));
}

// The largest W at which |B1|·e^W stays below kLargestValue for every B1 of b1's binary
// exponent, and kLargestExponent at most: refusing the W above it takes the place of testing
// every value.
double ExponentLimit(double b1) {
    constexpr double kLn2 = 6.93147180559945286227e-01;
    constexpr double kLogLargestValue = 706.89;  // just below ln 1e307
    uint64_t bits;
    __builtin_memcpy(&bits, &b1, sizeof bits);
    // |B1| < 2^e, with e = -1022 for the subnormal numbers and 0.
    const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1022;
    const double limit = kLogLargestValue - e * kLn2;
    return limit < kLargestExponent ? limit : kLargestExponent;
}

// As GammaValue, with the eight-lane exponential by table, which takes B1 into its last
// multiply-add and leaves 0 where W <= MINLOG; W above `limit` is refused.
[[gnu::always_inline]] inline __m512d Value(__m512d w, double b1, __m512d limit, __mmask8& refused) {
    const __mmask8 above = _mm512_cmp_pd_mask(w, limit, _CMP_GT_OQ);
    refused |= above;
    const __mmask8 kept =
        _mm512_mask_cmp_pd_mask(static_cast<__mmask8>(~above), w, _mm512_set1_pd(MINLOG), _CMP_GT_OQ);
    const Double8 inDomain = reinterpret_cast<Double8>(_mm512_maskz_mov_pd(kept, w));
    return reinterpret_cast<__m512d>(vectorExpByTable(inDomain, b1, kept));
}

}  // namespace

// As the two- and four-lane forms, in vectors at offsets 0, 8, ... of each run; the last one
// loads and stores only the run's points, its other lanes padded with B2, which gives 0. (An
// overlapping last vector, as there, would be read back from two overlapping stores, which the
// processor cannot forward.) The residuals and their squares are formed with the exponentials.
bool GammaBatchEightLanes(const double* X, const double* Y, const double* W, int32_t Lb, int32_t Ub,
                          const double* b, double* Ycalc, double* R, double* Partial) {
    constexpr int32_t kRun = 64;
    const double inverseB4 = 1.0 / b[4];
    const __m512d limit = _mm512_set1_pd(ExponentLimit(b[1]));
    __mmask8 refused = 0;
    // Lane J holds partial sum J: each vector adds its first four squares, then its last four,
    // so every partial sum takes its points in order.
    __m256d sums = _mm256_setzero_pd();
    alignas(64) double w[kRun];
    for (int32_t from = Lb; from <= Ub; from += kRun) {
        const int32_t count = Ub - from + 1 < kRun ? Ub - from + 1 : kRun;
        auto pointsFrom = [count](int32_t j) {
            return count - j >= 8 ? __mmask8{0xff} : static_cast<__mmask8>((1u << (count - j)) - 1);
        };
        for (int32_t j = 0; j < count; j += 8) {
            const __m512d x = _mm512_mask_loadu_pd(_mm512_set1_pd(b[2]), pointsFrom(j), X + from + j);
            _mm512_store_pd(w + j, Exponent(x, b, inverseB4, refused));
        }
        for (int32_t j = 0; j < count; j += 8) {
            const __mmask8 points = pointsFrom(j);
            const __m512d value = Value(_mm512_load_pd(w + j), b[1], limit, refused);
            // The padding's observed values and weights are 0, so its squares add nothing.
            const __m512d r = _mm512_sub_pd(_mm512_maskz_loadu_pd(points, Y + from + j), value);
            _mm512_mask_storeu_pd(Ycalc + from + j, points, value);
            _mm512_mask_storeu_pd(R + from + j, points, r);
            const __m512d square =
                W != nullptr ? _mm512_mul_pd(_mm512_mul_pd(_mm512_maskz_loadu_pd(points, W + from + j), r), r)
                             : _mm512_mul_pd(r, r);
            sums = _mm256_add_pd(_mm256_add_pd(sums, _mm512_maskz_extractf64x4_pd(0xf, square, 0)),
                                 _mm512_maskz_extractf64x4_pd(0xf, square, 1));
        }
    }
    _mm256_storeu_pd(Partial, sums);
    return refused == 0;
}

}  // namespace qv
