// Compiled for AVX-512 (see CMakeLists.txt), like the library's eight-lane model.
#include "support/EightLanes.h"

#include "numerics/VectorLogExp.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv::test {

double LogByTableEightLanes(double x) { return vectorLogByTable(vectormath::Splat<Double8>(x))[7]; }

double ExpEightLanes(double x) { return vectorExp(vectormath::Splat<Double8>(x))[7]; }

}  // namespace qv::test
