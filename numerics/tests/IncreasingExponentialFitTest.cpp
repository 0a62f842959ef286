#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/IncreasingExponentialFit.h"
#include "numerics/NonlinearFit.h"
#include "support/Matrices.h"

namespace qv {
namespace {

using test::ToVector;

// Noise-free saturation curves of both variants are recovered from the library's own start
// values, with and without weights.
TEST(IncreasingExponentialFit, CleanCurvesAreRecovered) {
    struct Case {
        bool consTerm;
        std::vector<double> b;
    };
    const Case cases[] = {{false, {0, 80, 0.15}}, {true, {12, 50, 0.3}}};
    SETOPTALGO(NL_MARQ);
    for (const Case& c : cases)
        for (bool weighted : {false, true}) {
            TVector x, y, s, b;
            TMatrix v;
            DIMVECTOR(x, 30);
            DIMVECTOR(y, 30);
            DIMVECTOR(s, 30);
            DIMVECTOR(b, 2);
            DIMMATRIX(v, 2, 2);
            for (int32_t k = 1; k <= 30; ++k) {
                x[k] = k - 1;
                y[k] = (c.consTerm ? c.b[0] : 0) + c.b[1] * (1 - std::exp(-c.b[2] * x[k]));
                s[k] = 0.5 + 0.02 * k;
            }
            if (weighted)
                WINCEXPFIT(x, y, s, 1, 30, c.consTerm, 10000, 1e-12, b, v);
            else
                INCEXPFIT(x, y, 1, 30, c.consTerm, 10000, 1e-12, b, v);
            EXPECT_EQ(MATHERR(), 0) << c.consTerm << weighted;
            for (int32_t i = incexpfit::FIRSTPARAM(); i <= incexpfit::LASTPARAM; ++i)
                EXPECT_NEAR(b[i], c.b[static_cast<std::size_t>(i)], 1e-6 * std::max(1.0, c.b[static_cast<std::size_t>(i)]))
                    << c.consTerm << weighted << " parameter " << i;
        }
}

// Start values: a line through ln(YMAX − y) weighted by (YMAX − y)², the points at the maximum
// left out; MaxIter = 0 returns them without fitting.
TEST(IncreasingExponentialFit, StartValuesLeaveOutThePointsAtTheMaximum) {
    const TVector x = ToVector({0, 1, 2, 3, 4}, 1);
    const TVector y = ToVector({1, 5, 7, 8, 8}, 1);
    TVector b;
    TMatrix v;
    DIMVECTOR(b, 2);
    DIMMATRIX(v, 2, 2);
    SETOPTALGO(NL_MARQ);
    INCEXPFIT(x, y, 1, 5, true, 0, 1e-4, b, v);
    ASSERT_EQ(MATHERR(), 0);
    EXPECT_EQ(b[0], 1);
    // ln 7, ln 3, ln 1 at 0, 1, 2 with weights 49, 9, 1.
    const double w[] = {49, 9, 1}, xs[] = {0, 1, 2}, ls[] = {std::log(7.0), std::log(3.0), 0};
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < 3; ++i) {
        sw += w[i];
        sx += w[i] * xs[i];
        sy += w[i] * ls[i];
        sxx += w[i] * xs[i] * xs[i];
        sxy += w[i] * xs[i] * ls[i];
    }
    const double slope = (sw * sxy - sx * sy) / (sw * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / sw;
    EXPECT_NEAR(b[1], std::exp(intercept), 1e-12);
    EXPECT_NEAR(b[2], -slope, 1e-12);
    // The model of the last fit: with the constant term.
    EXPECT_DOUBLE_EQ(INCEXPFIT_FUNC(2.0, ToVector({3, 4, 0.5}, 0)), 3 + 4 * (1 - std::exp(-1.0)));
}

}  // namespace
}  // namespace qv
