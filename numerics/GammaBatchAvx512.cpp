// Compiled for AVX-512 (see CMakeLists.txt): nothing else may live here, since any inline
// function this file instantiated could be the copy the linker keeps for the whole program.
#include <immintrin.h>

#include "numerics/GammaBatch.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv {

// As the two- and four-lane forms, in vectors at offsets 0, 8, ... of each run; the last one
// loads and stores only the run's points, its other lanes padded with B2, which gives 0. (An
// overlapping last vector, as there, would be read back from two overlapping stores, which the
// processor cannot forward.) The residuals and their squares are formed with the exponentials.
bool GammaBatchEightLanes(const double* X, const double* Y, const double* W, int32_t Lb, int32_t Ub,
                          const double* b, double* Ycalc, double* R, double* Partial) {
    using namespace gammabatch;
    constexpr int32_t kRun = 64;
    const double inverseB4 = 1.0 / b[4];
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
            const Double8 e = GammaExponent(reinterpret_cast<Double8>(x), b, inverseB4, refused);
            __builtin_memcpy(w + j, &e, sizeof e);
        }
        for (int32_t j = 0; j < count; j += 8) {
            const __mmask8 points = pointsFrom(j);
            Double8 e;
            __builtin_memcpy(&e, w + j, sizeof e);
            const __m512d value = reinterpret_cast<__m512d>(GammaValue(e, b[1], refused));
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
