// Compiled for AVX-512 (see CMakeLists.txt), like the library's eight-lane model.
#include "support/EightLanes.h"

#include "numerics/VectorLogExp.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv::test {

// The forms the eight-lane model uses, with every lane taken.
double LogByTableEightLanes(double x) { return vectorLogByTable(vectormath::Splat<Double8>(x), 0xff)[7]; }

double ExpByTableEightLanes(double x, double factor) {
    return vectorExpByTable(vectormath::Splat<Double8>(x), factor, 0xff)[7];
}

}  // namespace qv::test
