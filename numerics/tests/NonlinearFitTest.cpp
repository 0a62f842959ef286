/*
 * Runs the least-squares driver on problems with known answers and checks its settings, its error
 * codes and its objective function. Most fits go through RunFit, which selects the algorithm,
 * copies the start values into a one-based vector, calls the weighted or unweighted fit and picks
 * up the error code straight afterwards. Algorithm and parameter bounds are settings that persist
 * between calls, so the fixture puts them back after each test. A raised parameter limit is not
 * put back, and tests that depend on it read it first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/NonlinearFit.h"
#include "support/Matrices.h"
#include "support/Python.h"

namespace qv {
namespace {

using test::ToVector;

// Each test starts from the thread's initial settings (a fresh thread) and restores them.
class NonlinearFit : public ::testing::Test {
protected:
    void SetUp() override { SETOPTALGO(NL_MARQ); }
    void TearDown() override {
        SETOPTALGO(NL_MARQ);
        // Index 0 is included because a parameter vector may start there. The tests raise the
        // limit to 12 at most, well within the 8-bit counter.
        for (uint8_t i = 0; i <= GETMAXPARAM(); ++i) SETPARAMBOUNDS(i, -MAX_BOUND, MAX_BOUND);
    }
};

double Line(double x, const TVector& b) { return b[1] + b[2] * x; }
// Partial derivatives with respect to the parameters, not x. The results go out through d although
// it is a const reference, because constness covers the handle and not the elements it shares.
void LineDeriv(double x, double, const TVector&, const TVector& d) {
    d[1] = 1;
    d[2] = x;
}
double Expo(double x, const TVector& b) { return b[1] * std::exp(-b[2] * x); }
// The second derivative is -x·b[1]·exp(-b[2]·x), which shortens to -x·y only when y is the model's
// value at x and not the observed one.
void ExpoDeriv(double x, double y, const TVector& b, const TVector& d) {
    d[1] = std::exp(-b[2] * x);
    d[2] = -x * y;
}
// Rosenbrock's function as two residuals at x = 1 and x = 2 (a third point, always 0, makes
// the points outnumber the parameters).
double RosenbrockModel(double x, const TVector& b) {
    // With observed values of 0 the sum of squares is 100(b2 - b1²)² + (1 - b1)². At the start
    // (-1.2, 1) the residuals are -4.4 and 2.2, so it begins at 19.36 + 4.84 = 24.2 and falls to 0
    // at (1, 1).
    if (x == 1) return 10 * (b[2] - b[1] * b[1]);
    if (x == 2) return 1 - b[1];
    return 0;
}
void RosenbrockDeriv(double x, double, const TVector& b, const TVector& d) {
    d[1] = x == 1 ? -20 * b[1] : (x == 2 ? -1 : 0);
    d[2] = x == 1 ? 10 : 0;
}

struct Fit {
    TVector b;
    TMatrix v;
    int32_t code;
};

// A null s selects the unweighted fit. The algorithm stays selected after the return, and the
// error code is stored in the result because the next numerics call may replace it.
Fit RunFit(TOptAlgo algo, TRegFunc f, TDerivProc d, const TVector& x, const TVector& y, int32_t n,
        std::vector<double> start, int32_t maxIter, double tol, const TVector* s = nullptr) {
    SETOPTALGO(algo);
    Fit fit;
    fit.b = ToVector(start, 1);
    DIMMATRIX(fit.v, 2, 2);
    if (s)
        WNLFIT(f, d, x, y, *s, 1, n, maxIter, tol, fit.b, 1, 2, fit.v);
    else
        NLFIT(f, d, x, y, 1, n, maxIter, tol, fit.b, 1, 2, fit.v);
    fit.code = MATHERR();
    return fit;
}

TEST_F(NonlinearFit, LinearAndRosenbrockProblems) {
    const int32_t n = 6;
    TVector x, y;
    DIMVECTOR(x, n);
    DIMVECTOR(y, n);
    const double noise[] = {0.1, -0.2, 0.05, 0.15, -0.1, 0.0};
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int32_t k = 1; k <= n; ++k) {
        x[k] = k;
        y[k] = 2 + 0.5 * k + noise[k - 1];
        sx += x[k];
        sy += y[k];
        sxx += x[k] * x[k];
        sxy += x[k] * y[k];
    }
    // Closed-form regression gives the reference. The noise sums to 0 and its products with k to
    // -0.05, so the slope is 0.5 - 0.3/105 = 0.49714 and the intercept 3.75 - 3.5·0.49714 = 2.01.
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;
    for (TOptAlgo algo : {NL_MARQ, NL_SIMP}) {
        const Fit fit = RunFit(algo, Line, LineDeriv, x, y, n, {1, 1}, 2000, 1e-10);
        EXPECT_EQ(fit.code, 0) << algo;
        EXPECT_NEAR(fit.b[1], intercept, 1e-8) << algo;
        EXPECT_NEAR(fit.b[2], slope, 1e-8) << algo;
        // V is the inverse of the normal matrix sum D·Dᵀ.
        const double det = n * sxx - sx * sx;
        // Here sx = 21, sxx = 91 and det = 6·91 - 21² = 105, so V holds 0.8667, -0.2 and 0.0571.
        // It is not scaled by the residual variance, and the simplex run must deliver it too.
        EXPECT_NEAR(fit.v[1][1], sxx / det, 1e-9) << algo;
        EXPECT_NEAR(fit.v[1][2], -sx / det, 1e-9) << algo;
        EXPECT_NEAR(fit.v[2][2], n / det, 1e-9) << algo;
    }
    TVector rx = ToVector({1, 2, 3}, 1), ry = ToVector({0, 0, 0}, 1);
    for (TOptAlgo algo : {NL_MARQ, NL_SIMP}) {
        const Fit fit = RunFit(algo, RosenbrockModel, RosenbrockDeriv, rx, ry, 3, {-1.2, 1}, 5000, 1e-12);
        EXPECT_EQ(fit.code, 0) << algo;
        EXPECT_NEAR(fit.b[1], 1, 1e-6) << algo;
        EXPECT_NEAR(fit.b[2], 1, 1e-6) << algo;
    }
}

// Exponential decay, unweighted and weighted, against scipy's least_squares.
TEST_F(NonlinearFit, ExponentialAgreesWithScipy) {
    const int32_t n = 12;
    const auto noise = test::RandomNormal(n, 42);
    std::vector<double> data;
    TVector x, y, s;
    DIMVECTOR(x, n);
    DIMVECTOR(y, n);
    DIMVECTOR(s, n);
    for (int32_t k = 1; k <= n; ++k) {
        x[k] = 0.5 * k;
        y[k] = 5 * std::exp(-0.7 * x[k]) * (1 + 0.05 * noise[k - 1]);
        // The deviation grows with y but keeps a floor of 0.02, so the weights 1/s stay finite as
        // the curve decays.
        s[k] = 0.02 + 0.05 * y[k];
        data.insert(data.end(), {x[k], y[k], s[k]});
    }
    // Three columns x, y, s go to the script. It prints the unweighted pair first and the weighted
    // pair second, which is why the weighted results are read from ref[2] and ref[3].
    const auto ref = test::ParseNumbers(test::RunPython(R"(
import sys, numpy as np
from scipy.optimize import least_squares
v = np.array(sys.stdin.read().split(), dtype=float).reshape(-1, 3)
x, y, s = v[:, 0], v[:, 1], v[:, 2]
for w in (np.ones_like(s), 1 / s):
    r = least_squares(lambda b: (y - b[0] * np.exp(-b[1] * x)) * w, [1.0, 1.0], xtol=1e-15, ftol=1e-15, gtol=1e-15)
    print(repr(r.x[0]), repr(r.x[1]))
)",
                                                        test::FormatNumbers(data)));
    ASSERT_EQ(ref.size(), 4u);
    for (TOptAlgo algo : {NL_MARQ, NL_SIMP}) {
        for (bool weighted : {false, true}) {
            const Fit fit = RunFit(algo, Expo, ExpoDeriv, x, y, n, {1, 1}, 5000, 1e-12, weighted ? &s : nullptr);
            EXPECT_EQ(fit.code, 0) << algo << weighted;
            EXPECT_NEAR(fit.b[1], ref[weighted ? 2 : 0], 1e-7) << algo << weighted;
            EXPECT_NEAR(fit.b[2], ref[weighted ? 3 : 1], 1e-7) << algo << weighted;
        }
    }
}

TEST_F(NonlinearFit, SettingsAndBounds) {
    // The initial limit is expected here, so nothing earlier in the process may have raised it. A
    // request to lower it to 4 has no effect.
    EXPECT_EQ(GETMAXPARAM(), 10);
    SETMAXPARAM(4);
    EXPECT_EQ(GETMAXPARAM(), 10);
    SETPARAMBOUNDS(3, -2, 7);
    SETPARAMBOUNDS(11, 0, 1);  // beyond the limit: ignored
    SETPARAMBOUNDS(3, 5, 5);   // empty and reversed ranges: ignored
    SETPARAMBOUNDS(3, 6, 5);
    double lo = 99, hi = 99;
    GETPARAMBOUNDS(3, lo, hi);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 7);
    // 99 serves as a marker: a query beyond the limit must leave the caller's variables as they
    // were.
    lo = hi = 99;
    GETPARAMBOUNDS(11, lo, hi);
    EXPECT_EQ(lo, 99);
    // Raising the limit keeps bounds set earlier, so parameter 3 still ends at 7, and opens index
    // 11, which was refused before.
    SETMAXPARAM(12);
    EXPECT_EQ(GETMAXPARAM(), 12);
    GETPARAMBOUNDS(3, lo, hi);
    EXPECT_EQ(hi, 7);
    SETPARAMBOUNDS(11, 0, 1);
    GETPARAMBOUNDS(11, lo, hi);
    EXPECT_EQ(hi, 1);
    // Negative zero compares equal to 0, so it counts as a null parameter.
    EXPECT_TRUE(NULLPARAM(ToVector({1, -0.0}, 1), 1, 2));
    EXPECT_TRUE(NULLPARAM(ToVector({0, 1}, 0), 0, -1));  // B[Lb] is tested even when Lb > Ub
    EXPECT_FALSE(NULLPARAM(ToVector({1, 2}, 1), 1, 2));
}

TEST_F(NonlinearFit, ProblemChecksAndTheirOrder) {
    TVector x = ToVector({1, 2, 3, 4, 5}, 1), y = ToVector({1, 2, 3, 4, 5}, 1);
    TVector s = ToVector({1, 1, 0, 1, 1}, 1);
    TMatrix v;
    DIMMATRIX(v, 12, 12);
    struct Case {
        int32_t ub, lastPar;
        bool weighted;
        std::vector<double> start;
        int32_t code;
    };
    // One more than the thread's limit, which earlier tests in the same process may have raised.
    const int32_t tooMany = GETMAXPARAM() + 1;
    // The third case breaks three rules at once: too many parameters, too few points and a zero
    // deviation. Its expected code shows that the parameter limit is tested first.
    const Case cases[] = {
        {4, 4, false, {1, 1, 1, 1}, MATERRDIM},      // four parameters, four points
        {5, 2, true, {1, 1}, MATSING},               // a zero standard deviation
        {5, tooMany, true, std::vector<double>(static_cast<std::size_t>(tooMany), 1.0), NLMAXPAR},
        {5, 2, false, {1, 0}, NLNULLPAR},
    };
    for (const Case& c : cases) {
        TVector b = ToVector(c.start, 1);
        if (c.weighted)
            WNLFIT(Line, LineDeriv, x, y, s, 1, c.ub, 100, 1e-8, b, 1, c.lastPar, v);
        else
            NLFIT(Line, LineDeriv, x, y, 1, c.ub, 100, 1e-8, b, 1, c.lastPar, v);
        EXPECT_EQ(MATHERR(), c.code) << c.lastPar;
        // A rejected problem must leave the start values exactly as given.
        for (std::size_t i = 0; i < c.start.size(); ++i) EXPECT_EQ(b[static_cast<int32_t>(i) + 1], c.start[i]);
    }
    // Four parameters and five points pass the dimension check.
    TVector b = ToVector({1, 1}, 1);
    // The points must outnumber the parameters: two points for two parameters fail, and three are
    // enough.
    NLFIT(Line, LineDeriv, x, y, 1, 2, 100, 1e-8, b, 1, 2, v);
    EXPECT_EQ(MATHERR(), MATERRDIM);
    NLFIT(Line, LineDeriv, x, y, 1, 3, 100, 1e-8, b, 1, 2, v);
    EXPECT_EQ(MATHERR(), 0);
    // Unset bounds become the default ones and stay.
    double lo = 0, hi = 0;
    GETPARAMBOUNDS(2, lo, hi);
    EXPECT_EQ(lo, -MAX_BOUND);
    EXPECT_EQ(hi, MAX_BOUND);
    // Annealing and the genetic algorithm draw their start values within the bounds: a zero
    // start value runs.
    for (TOptAlgo algo : {NL_SA, NL_GA}) {
        SETOPTALGO(algo);
        b = ToVector({0, 0}, 1);
        NLFIT(Line, LineDeriv, x, y, 1, 5, 100, 1e-8, b, 1, 2, v);
        EXPECT_EQ(MATHERR(), 0) << algo;
    }
}

TEST_F(NonlinearFit, ObjectiveBoundsAndCap) {
    TVector x = ToVector({1, 2, 3}, 1), y = ToVector({0, 0, 0}, 1);
    SETPARAMBOUNDS(1, 0, 10);
    SETPARAMBOUNDS(2, 0, 10);
    // The objective takes nothing but a parameter vector, so the data, model and index ranges have
    // to be stored by this call first.
    SETGLOBALVAR(OLS, Line, LineDeriv, x, y, TVector(), 1, 3, 1, 2);
    ASSERT_EQ(MATHERR(), 0);
    // The line is constant at 10 against observed zeros, which gives 3·10² = 300.
    EXPECT_EQ(OLS_OBJFUNC(ToVector({10, 0}, 1)), 300);  // a bound itself is inside
    EXPECT_EQ(OLS_OBJFUNC(ToVector({10.5, 0}, 1)), MAX_FUNC);
    // Wider bounds put 1e20 inside the range, so the result now comes from the cap on the huge sum
    // and not from the bounds test.
    SETPARAMBOUNDS(1, -1e30, 1e30);
    EXPECT_EQ(OLS_OBJFUNC(ToVector({1e20, 0}, 1)), MAX_FUNC);
}

// A start outside the bounds never gets a point inside: the fit fails whatever the previous
// fit left in the driver.
TEST_F(NonlinearFit, StartOutsideBoundsFailsAfterAnyPreviousFit) {
    TVector x = ToVector({1, 2, 3, 4}, 1), y = ToVector({3, 5, 7, 9}, 1);
    TMatrix v;
    DIMMATRIX(v, 2, 2);
    SETPARAMBOUNDS(1, 0, 100);
    SETPARAMBOUNDS(2, 0, 100);
    for (TOptAlgo algo : {NL_SIMP, NL_MARQ}) {
        for (bool fitBefore : {false, true}) {
            SETOPTALGO(algo);
            if (fitBefore) {
                // The data lie exactly on 1 + 2x, so this fit succeeds and leaves a near-zero
                // minimum behind, which the failing fit below must not pass off as its own.
                TVector good = ToVector({1, 1}, 1);
                NLFIT(Line, LineDeriv, x, y, 1, 4, 1000, 1e-10, good, 1, 2, v);
                ASSERT_EQ(MATHERR(), 0);
            }
            TVector b = ToVector({-5, 1}, 1);
            NLFIT(Line, LineDeriv, x, y, 1, 4, 1000, 1e-4, b, 1, 2, v);
            EXPECT_NE(MATHERR(), 0) << algo << fitBefore;
        }
    }
}

}  // namespace
}  // namespace qv
