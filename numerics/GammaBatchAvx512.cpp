// Compiled for AVX-512 (see CMakeLists.txt): nothing else may live here, since any inline
// function this file instantiated could be the copy the linker keeps for the whole program.
#include "numerics/GammaBatch.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv {

bool GammaBatchEightLanes(const double* X, int32_t Lb, int32_t Ub, const double* b, double* Y) {
    return gammabatch::GammaBatch<Double8>(X, Lb, Ub, b, Y);
}

}  // namespace qv
