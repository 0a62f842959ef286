#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/LogisticFit.h"
#include "numerics/NonlinearFit.h"
#include "support/Matrices.h"
#include "support/Python.h"

namespace qv {
namespace {

using test::ToVector;

double Logistic(double x, const double* b, bool consTerm, bool general) {
    const double lower = consTerm ? b[0] : 0.0;
    const double d = std::pow(1.0 + std::exp(b[3] - b[2] * x), general ? b[4] : 1.0);
    return lower + (b[1] - lower) / d;
}

struct Sampled {
    TVector x, y;
};

Sampled Sample(int32_t n, double step, const double* b, bool consTerm, bool general) {
    Sampled s;
    DIMVECTOR(s.x, n);
    DIMVECTOR(s.y, n);
    for (int32_t k = 1; k <= n; ++k) {
        s.x[k] = (k - 1) * step;
        s.y[k] = Logistic(s.x[k], b, consTerm, general);
    }
    return s;
}

void WideBounds() {
    SETMAXPARAM(4);
    for (uint8_t i = 0; i <= 4; ++i) SETPARAMBOUNDS(i, -10000, 10000);
}

TEST(LogisticFit, ModelFollowsTheLastFitsOptions) {
    const TVector b = ToVector({7, 50, 0.4, 6, 2}, 0);
    const Sampled s = Sample(10, 3, b.data(), false, false);
    TMatrix v;
    DIMMATRIX(v, 4, 4);
    // MaxIter = 0 only stores the options: the plain curve ignores B[0] and B[4].
    LOGIFIT(s.x, s.y, 1, 10, false, false, 0, 1e-4, b, v);
    EXPECT_EQ(logifit::FIRSTPARAM(), 1);
    EXPECT_EQ(logifit::LASTPARAM(), 3);
    for (double x : {0.0, 15.0, 22.5})
        EXPECT_DOUBLE_EQ(LOGIFIT_FUNC(x, b), 50 / (1 + std::exp(6 - 0.4 * x))) << x;
    LOGIFIT(s.x, s.y, 1, 10, true, true, 0, 1e-4, b, v);
    EXPECT_EQ(logifit::FIRSTPARAM(), 0);
    EXPECT_EQ(logifit::LASTPARAM(), 4);
    for (double x : {0.0, 15.0, 22.5})
        EXPECT_NEAR(LOGIFIT_FUNC(x, b), Logistic(x, b.data(), true, true), 1e-13) << x;
}

// Every variant's derivatives against central differences, including parameters where
// e^(B3 − B2·x) overflows (the derivatives must then be finite, not faults).
TEST(LogisticFit, DerivativesMatchDifferences) {
    struct Case {
        bool consTerm, general;
        std::vector<double> b;
        double x;
    };
    const Case cases[] = {
        {false, false, {3, 50, 0.4, 6, 1.5}, 11.0},  // B[0] is not the plain curve's lower level
        {true, false, {10, 60, 0.5, 7, 1.0}, 16.0},
        {true, true, {5, 40, 0.3, 4, 1.7}, 9.0},
        {false, true, {0, 40, 0.3, 4, 0.6}, 21.0},
    };
    TMatrix v;
    DIMMATRIX(v, 4, 4);
    for (const Case& c : cases) {
        const TVector b = ToVector(c.b, 0);
        const Sampled s = Sample(10, 3, b.data(), c.consTerm, c.general);
        LOGIFIT(s.x, s.y, 1, 10, c.consTerm, c.general, 0, 1e-4, ToVector(c.b, 0), v);
        TVector d;
        DIMVECTOR(d, 4);
        LOGIFIT_DERIV(c.x, LOGIFIT_FUNC(c.x, b), b, d);
        for (int32_t i = logifit::FIRSTPARAM(); i <= logifit::LASTPARAM(); ++i) {
            TVector hi = ToVector(c.b, 0), lo = ToVector(c.b, 0);
            const double h = 1e-6 * std::max(1.0, std::fabs(c.b[static_cast<std::size_t>(i)]));
            hi[i] += h;
            lo[i] -= h;
            const double diff = (LOGIFIT_FUNC(c.x, hi) - LOGIFIT_FUNC(c.x, lo)) / (2 * h);
            EXPECT_NEAR(d[i], diff, 1e-6 * std::max(1.0, std::fabs(diff)))
                << c.consTerm << c.general << " parameter " << i;
        }
    }
    // A rate and offset that make e^(B3 − B2·x) overflow: the guarded exponential caps it.
    LOGIFIT(ToVector({0, 1, 2, 3, 4}, 0), ToVector({0, 1, 2, 3, 4}, 0), 1, 4, true, true, 0, 1e-4,
            ToVector({1, 1, 1, 1, 1}, 0), v);
    TVector d;
    DIMVECTOR(d, 4);
    const TVector steep = ToVector({5, 40, 100, 2000, 1.5}, 0);
    LOGIFIT_DERIV(0.0, 0.0, steep, d);
    for (int32_t i = 0; i <= 4; ++i) EXPECT_TRUE(std::isfinite(d[i])) << i;
    EXPECT_DOUBLE_EQ(LOGIFIT_FUNC(0.0, steep), 5);
}

// Start values: the levels at the extreme abscissas, then a weighted line through
// ln((B1 − B0)/(y − B0) − 1) of the points strictly between the levels.
TEST(LogisticFit, StartValuesAreWeightedLineOnTheLinearisedCurve) {
    // Unordered abscissas; the value at the smallest (x = 0) is the lower level, at the largest
    // (x = 30) the upper; 12.5 at x = 25 lies above the upper level and is left out.
    const std::vector<double> xs{10, 0, 30, 5, 20, 15, 25};
    const std::vector<double> ys{4, 1, 12, 2.5, 9, 7, 12.5};
    const TVector x = ToVector(xs, 1), y = ToVector(ys, 1);
    TVector b;
    TMatrix v;
    DIMVECTOR(b, 4);
    DIMMATRIX(v, 4, 4);
    SETOPTALGO(NL_MARQ);
    LOGIFIT(x, y, 1, 7, true, true, 0, 1e-4, b, v);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 12);
    EXPECT_EQ(b[4], 1);
    const auto ref = test::ParseNumbers(test::RunPython(R"(
import numpy as np
x = np.array([10, 5, 20, 15.0]); y = np.array([4, 2.5, 9, 7.0])
db = 11.0; dy = y - 1; z = db / dy - 1
s = np.abs(db / (dy * dy * z))
a1, a0 = np.polyfit(x, np.log(z), 1, w=1 / s)
print(repr(-a1), repr(a0))
)",
                                                        ""));
    ASSERT_EQ(ref.size(), 2u);
    EXPECT_NEAR(b[2], ref[0], 1e-12);
    EXPECT_NEAR(b[3], ref[1], 1e-12);

    // A flat curve has no point between its levels: the regression fails, B[2] and B[3] stay
    // 0, the general exponent is still 1, and the fit then refuses the zero start values.
    b.Fill(0);
    LOGIFIT(x, ToVector(std::vector<double>(7, 3.0), 1), 1, 7, false, true, 1000, 1e-4, b, v);
    EXPECT_EQ(MATHERR(), NLNULLPAR);
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[4], 1);
}

// Noise-free curves of every variant are recovered from the library's own start values, with
// and without weights.
TEST(LogisticFit, CleanCurvesAreRecovered) {
    struct Case {
        bool consTerm, general;
        std::vector<double> b;
    };
    const Case cases[] = {
        {false, false, {0, 50, 0.4, 6, 1}},
        {true, false, {10, 60, 0.5, 7, 1}},
        {true, true, {5, 40, 0.3, 4, 1.7}},
        {false, true, {0, 40, 0.35, 5, 0.6}},
    };
    WideBounds();
    for (TOptAlgo algo : {NL_MARQ, NL_SIMP}) {
        SETOPTALGO(algo);
        for (const Case& c : cases)
            for (bool weighted : {false, true}) {
                const Sampled s = Sample(31, 1, c.b.data(), c.consTerm, c.general);
                TVector b, sd;
                TMatrix v;
                DIMVECTOR(b, 4);
                DIMMATRIX(v, 4, 4);
                DIMVECTOR(sd, 31);
                for (int32_t k = 1; k <= 31; ++k) sd[k] = 0.5 + 0.05 * k;
                if (weighted)
                    WLOGIFIT(s.x, s.y, sd, 1, 31, c.consTerm, c.general, 20000, 1e-12, b, v);
                else
                    LOGIFIT(s.x, s.y, 1, 31, c.consTerm, c.general, 20000, 1e-12, b, v);
                EXPECT_EQ(MATHERR(), 0) << algo << c.consTerm << c.general << weighted;
                for (int32_t i = logifit::FIRSTPARAM(); i <= logifit::LASTPARAM(); ++i) {
                    const double want = c.b[static_cast<std::size_t>(i)];
                    EXPECT_NEAR(b[i], want, 1e-6 * std::max(1.0, std::fabs(want)))
                        << "optimiser " << algo << " variant " << c.consTerm << c.general << " weighted "
                        << weighted << " parameter " << i;
                }
            }
    }
}

// The leakage correction's call: plain curve, bounds ±10000 on B[1..3], 1000 iterations, 1e-4.
TEST(LogisticFit, LeakageCorrectionCall) {
    SETOPTALGO(NL_MARQ);
    SETMAXPARAM(3);
    for (uint8_t i = 1; i <= 3; ++i) SETPARAMBOUNDS(i, -10000, 10000);
    const double truth[] = {0, 120, 0.25, 5};
    const Sampled s = Sample(40, 1, truth, false, false);
    TVector b;
    TMatrix v;
    DIMVECTOR(b, 3);
    DIMMATRIX(v, 3, 3);
    LOGIFIT(s.x, s.y, 1, 40, false, false, 1000, 1e-4, b, v);
    EXPECT_EQ(MATHERR(), 0);
    for (int32_t k = 1; k <= 40; ++k) EXPECT_NEAR(LOGIFIT_FUNC(s.x[k], b), s.y[k], 1e-3) << k;
    // V is the inverse of the Gauss-Newton matrix: symmetric with a positive diagonal.
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_GT(v[i][i], 0) << i;
        for (int32_t j = 1; j <= 3; ++j) EXPECT_NEAR(v[i][j], v[j][i], 1e-9 * std::fabs(v[i][j]));
    }
}

}  // namespace
}  // namespace qv
