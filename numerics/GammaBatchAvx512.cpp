// Compiled for AVX-512 (see CMakeLists.txt): nothing else may live here, since any inline
// function this file instantiated could be the copy the linker keeps for the whole program.
#include <immintrin.h>

#include "numerics/GammaBatch.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv {

// As the two- and four-lane forms, in vectors at offsets 0, 8, ... of each run; the last one
// loads and stores only the run's points, its other lanes padded with B2, which gives 0. (An
// overlapping last vector, as there, would load values that two stores of different sizes wrote,
// which the processor cannot forward.)
bool GammaBatchEightLanes(const double* X, int32_t Lb, int32_t Ub, const double* b, double* Y) {
    using namespace gammabatch;
    constexpr int32_t kRun = 64;
    const double inverseB4 = 1.0 / b[4];
    __mmask8 refused = 0;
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
            Double8 e;
            __builtin_memcpy(&e, w + j, sizeof e);
            const Double8 y = GammaValue(e, b[1], refused);
            _mm512_mask_storeu_pd(Y + from + j, pointsFrom(j), reinterpret_cast<__m512d>(y));
        }
    }
    return refused == 0;
}

}  // namespace qv
