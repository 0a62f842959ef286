/*
 * Builds repeatable gamma-variate curves from a seed and an index; the order of the random draws
 * fixes each curve, so reordering them changes the test data.
 */
#include "support/GammaCurves.h"

#include <cmath>
#include <random>

namespace qv::test {

GammaCurve MakeGammaCurve(uint64_t seed, int32_t index, int32_t frames, double noise) {
    std::mt19937_64 gen(seed * 1000003u + static_cast<uint64_t>(index));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    GammaCurve c;
    c.b[0] = 0;
    c.b[2] = 3 + 7 * u(gen);
    c.b[3] = 1.5 + 2.5 * u(gen);
    c.b[4] = 1 + 3 * u(gen);
    const double peak = 10 + 90 * u(gen);
    // Peak at x - B2 = B3·B4 with height B1·(B3·B4)^B3·e^-B3.
    c.b[1] = peak / (std::pow(c.b[3] * c.b[4], c.b[3]) * std::exp(-c.b[3]));
    std::normal_distribution<double> n(0.0, noise);
    for (int32_t t = 0; t < frames; ++t) {
        const double z = t - c.b[2];
        // Up to the onset z is not positive, and a negative base with a fractional exponent would
        // give NaN, so the curve is zero there.
        double y = z > 0 ? c.b[1] * std::pow(z, c.b[3]) * std::exp(-z / c.b[4]) : 0.0;
        if (noise > 0) y *= 1.0 + n(gen);
        c.y.push_back(y);
    }
    return c;
}

}  // namespace qv::test
