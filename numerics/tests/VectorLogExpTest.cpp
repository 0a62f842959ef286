#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "numerics/ArithmeticFault.h"
#include "numerics/VectorLogExp.h"
#include "support/EightLanes.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv {
namespace {

// Error in units of the last place of the correctly rounded result.
double UlpError(double value, long double exact) {
    const double rounded = static_cast<double>(exact);
    const double ulp = std::nextafter(std::fabs(rounded), INFINITY) - std::fabs(rounded);
    return static_cast<double>(std::fabs(static_cast<long double>(value) - exact)) / ulp;
}

// Arguments over the whole domain, near 1, on the table's sixteenths of [1, 2) and beside
// them, and the curve-sized values a model takes.
std::vector<double> LogArguments() {
    std::vector<double> xs = {2.2250738585072014e-308, 1.7976931348623157e308, 0.5, 1.0, 2.0, 1e-300, 1e300};
    for (int i = 0; i <= 16; ++i) {
        const double edge = 1.0 + i / 16.0;
        xs.insert(xs.end(), {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 3.0), edge / 2, edge * 1024});
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 20000; ++n) {
        xs.push_back(std::ldexp(1.0 + unit(random), static_cast<int>(random() % 2044) - 1022));
        xs.push_back(1.0 + std::ldexp(unit(random) - 0.5, -static_cast<int>(random() % 52)));
        xs.push_back(40.0 * unit(random) + 1e-3);
    }
    return xs;
}

constexpr double kFactor = 0.37;  // a factor for the table exponential that is not a power of two

// One lane of each function at width D; no vector crosses a call.
template <class D>
double Log(double x) {
    return vectorLog(vectormath::Splat<D>(x))[vectormath::Lanes<D>::kCount - 1];
}
template <class D>
double Exp(double x) {
    return vectorExp(vectormath::Splat<D>(x))[vectormath::Lanes<D>::kCount - 1];
}

// Two and four lanes give the same bits; the value of two lanes is returned for measuring.
double SameInEveryWidth(double (*two)(double), double (*four)(double), double x) {
    const double a = two(x), b = four(x);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << x;
    return a;
}

// The table logarithm's error: absolute where |ln x| < 1, in ulps elsewhere.
struct TableLogError {
    double near = 0, far = 0;
    void Add(double value, long double exact) {
        if (std::fabs(exact) < 1)
            near = std::max(near, static_cast<double>(std::fabs(value - exact)));
        else
            far = std::max(far, UlpError(value, exact));
    }
};

// The table forms exist at eight lanes, which only processors with AVX-512 run.
const bool kEightLanes = __builtin_cpu_supports("avx512f");

TEST(VectorLogExp, LogarithmsWithinTheirBounds) {
    std::feclearexcept(kFaultFlags);
    double worstLog = 0;
    TableLogError table;
    for (double x : LogArguments()) {
        const long double exact = std::log(static_cast<long double>(x));
        const double fdlibm = SameInEveryWidth(Log<Double2>, Log<Double4>, x);
        worstLog = std::max(worstLog, UlpError(fdlibm, exact));
        if (kEightLanes) table.Add(test::LogByTableEightLanes(x), exact);
    }
    EXPECT_LE(worstLog, 1.0);
    EXPECT_LE(table.far, 2.0);
    EXPECT_LE(table.near, std::ldexp(1.0, -52));
    EXPECT_EQ(std::fetestexcept(kFaultFlags), 0);
}

TEST(VectorLogExp, ExponentialsWithinTheirBounds) {
    std::feclearexcept(kFaultFlags);
    std::vector<double> xs = {-708.4, 705.0, 0.0, -0.0, 1e-300, -1e-300, 0.5 * std::log(2.0), -0.5 * std::log(2.0)};
    for (int j = -16; j <= 16; ++j) {
        const double step = j * std::log(2.0) / 32;  // the table exponential's reduction edges
        xs.insert(xs.end(), {step, std::nextafter(step, -1.0), std::nextafter(step, 1.0), 700 + step, -700 + step});
    }
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> domain(-708.4, 705.0), small(-1.0, 1.0);
    for (int n = 0; n < 20000; ++n) xs.insert(xs.end(), {domain(random), small(random)});
    double worst = 0, worstTable = 0, worstTableFactor = 0;
    for (double x : xs) {
        const long double exact = std::exp(static_cast<long double>(x));
        worst = std::max(worst, UlpError(SameInEveryWidth(Exp<Double2>, Exp<Double4>, x), exact));
        if (kEightLanes) {
            worstTable = std::max(worstTable, UlpError(test::ExpByTableEightLanes(x, 1.0), exact));
            worstTableFactor =
                std::max(worstTableFactor, UlpError(test::ExpByTableEightLanes(x, kFactor), exact * kFactor));
        }
    }
    EXPECT_LE(worst, 1.5);
    EXPECT_LE(worstTable, 1.5);
    EXPECT_LE(worstTableFactor, 2.0);
    EXPECT_EQ(std::fetestexcept(kFaultFlags), 0);
}

}  // namespace
}  // namespace qv
