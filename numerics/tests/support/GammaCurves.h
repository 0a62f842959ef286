#pragma once
// Gamma-variate test curves like the concentration curves of a perfusion study: 40 frames,
// appearance after a few frames, peaks of tens of units, optional Gaussian noise.
#include <cstdint>
#include <vector>

#include "numerics/MathTypes.h"

namespace qv::test {

struct GammaCurve {
    double b[5];           // true parameters in 1..4
    std::vector<double> y;  // frames 0..T-1
};

// Curve `index` of a seeded family; noise is the relative standard deviation of each value
// (0 for clean curves).
GammaCurve MakeGammaCurve(uint64_t seed, int32_t index, int32_t frames, double noise);

}  // namespace qv::test
