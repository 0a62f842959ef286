/*
 * Checks regression tests, descriptive statistics, sorting, correlation and axis scaling on small
 * data worked out by hand and on random samples compared with numpy and scipy. Data is copied into
 * library vectors with a chosen first index, and calls name an inclusive index range. Results come
 * back through return values, output arguments and a shared error code. Several tests fill outputs
 * with marker values first, so that a refused call can be seen to have left them alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "numerics/AxisScaling.h"
#include "numerics/Correlation.h"
#include "numerics/DescriptiveStatistics.h"
#include "numerics/RegressionTest.h"
#include "numerics/Sorting.h"
#include "support/Matrices.h"
#include "support/Python.h"

namespace qv {
namespace {

using test::FromMatrix;
using test::ToMatrix;
using test::ToVector;

// Both bounds are included, and ub < lb gives an empty result.
std::vector<double> Stretch(const TVector& v, int32_t lb, int32_t ub) {
    std::vector<double> out;
    for (int32_t i = lb; i <= ub; ++i) out.push_back(v[i]);
    return out;
}

TEST(RegressionTest, WorkedExampleAndWeights) {
    // The squared residuals add up to 0.01 + 0.01 + 0.04 + 0.04 = 0.1. With 4 - 2 = 2 degrees of
    // freedom, Vr = 0.05. The fitted values vary about the mean 2.5 by 4.5 and the data by 5, so
    // R2 = 0.9, R2a = 1 - 0.1 * 3 / 2 = 0.85 and F = 4.5 / 0.05 = 90.
    const TVector y = ToVector({1, 2, 3, 4}, 1), ycalc = ToVector({1.1, 1.9, 3.2, 3.8}, 1);
    // The 99 lies below the diagonal and must be overwritten, not scaled.
    TMatrix v = ToMatrix({2, 3, 99, 5}, 2, 2, 1);
    TRegTest t;
    SETERRCODE(-5);
    REGTEST(y, ycalc, 1, 4, v, 1, 2, t);
    EXPECT_EQ(MATHERR(), MATOK);
    EXPECT_EQ(t.Nu1, 1);
    EXPECT_EQ(t.Nu2, 2);
    EXPECT_NEAR(t.Vr, 0.05, 1e-15);
    EXPECT_NEAR(t.R2, 0.9, 1e-15);
    EXPECT_NEAR(t.R2a, 0.85, 1e-15);
    EXPECT_NEAR(t.F, 90, 1e-12);
    // Upper triangle scaled, lower one its mirror whatever it held.
    const std::vector<double> scaled = FromMatrix(v, 2, 2, 1);
    // Each element of the upper triangle is multiplied by Vr = 0.05: 2, 3 and 5 become 0.1, 0.15
    // and 0.25.
    EXPECT_NEAR(scaled[0], 0.1, 1e-15);
    EXPECT_NEAR(scaled[1], 0.15, 1e-15);
    EXPECT_EQ(scaled[2], scaled[1]);
    EXPECT_NEAR(scaled[3], 0.25, 1e-15);

    // Unit weights give the plain test; a zero deviation leaves everything untouched.
    TMatrix w = ToMatrix({2, 3, 99, 5}, 2, 2, 1);
    TRegTest tw;
    WREGTEST(y, ycalc, ToVector({1, 1, 1, 1}, 1), 1, 4, w, 1, 2, tw);
    EXPECT_EQ(MATHERR(), MATOK);
    EXPECT_NEAR(tw.F, t.F, 1e-12);
    EXPECT_NEAR(tw.R2a, t.R2a, 1e-15);
    EXPECT_EQ(FromMatrix(w, 2, 2, 1), scaled);
    // The sevens are markers: a field that still holds 7 was not written.
    TRegTest untouched{7, 7, 7, 7, 7, 7};
    TMatrix keep = ToMatrix({1, 2, 3, 4}, 2, 2, 1);
    WREGTEST(y, ycalc, ToVector({1, 0, 1, 1}, 1), 1, 4, keep, 1, 2, untouched);
    EXPECT_EQ(MATHERR(), MATSING);
    EXPECT_EQ(untouched.F, 7);
    EXPECT_EQ(FromMatrix(keep, 2, 2, 1), (std::vector<double>{1, 2, 3, 4}));
    // Four parameters for four points leave no residual degrees of freedom. The matrix is only 2
    // by 2, so the call has to be refused before V is touched with bounds 1 to 4.
    REGTEST(y, ycalc, 1, 4, keep, 1, 4, untouched);
    EXPECT_EQ(MATHERR(), MATSING);
    EXPECT_EQ(untouched.Vr, 7);
}

// Constant data has no variation to explain, so R2 cannot come from a plain quotient. In the badly
// fitted case the residual sum is 2 and Vr = 1. With R2 set to 0, R2a = 1 - 3 / 2 = -0.5 and F = 2
// / 1 = 2.
TEST(RegressionTest, DegenerateCasesHaveDefinedValues) {
    struct Case {
        const char* name;
        std::vector<double> y, ycalc;
        int32_t npar;
        double r2, r2a, f;
    };
    const std::vector<Case> cases = {
        {"perfect fit", {1, 2, 3, 4}, {1, 2, 3, 4}, 2, 1, 1, MAXNUM},
        {"constant data fitted exactly", {3, 3, 3, 3}, {3, 3, 3, 3}, 2, 1, 1, MAXNUM},
        {"constant data fitted badly", {3, 3, 3, 3}, {2, 3, 4, 3}, 2, 0, -0.5, 2},
        // One parameter: no regression degrees of freedom, so no F ratio.
        {"one parameter", {1, 2, 3, 4}, {1.1, 1.9, 3.2, 3.8}, 1, 0.9, 0.9, 0},
    };
    for (const Case& c : cases) {
        TMatrix v = ToMatrix(std::vector<double>(c.npar * c.npar, 1.0), c.npar, c.npar, 1);
        TRegTest t;
        REGTEST(ToVector(c.y, 1), ToVector(c.ycalc, 1), 1, 4, v, 1, c.npar, t);
        EXPECT_EQ(MATHERR(), MATOK) << c.name;
        EXPECT_NEAR(t.R2, c.r2, 1e-14) << c.name;
        EXPECT_NEAR(t.R2a, c.r2a, 1e-14) << c.name;
        EXPECT_NEAR(t.F, c.f, 1e-12) << c.name;
        // Catches an infinite or NaN variance, which the ratios checked above might not reveal.
        EXPECT_TRUE(std::isfinite(t.Vr)) << c.name;
    }
}

TEST(DescriptiveStatistics, Values) {
    // The mean is 40 / 8 = 5 and the squared deviations add up to 32. STDEV divides them by 7 and
    // STDEVP by 8, which gives 2.
    const TVector x = ToVector({2, 4, 4, 4, 5, 5, 7, 9}, 1);
    EXPECT_EQ(MIN(x, 1, 8), 2);
    EXPECT_EQ(MAX(x, 1, 8), 9);
    EXPECT_EQ(MIN(x, 3, 3), 4);
    EXPECT_EQ(MEAN(x, 1, 8), 5);
    EXPECT_EQ(MEAN(x, 7, 7), 7);
    EXPECT_NEAR(STDEV(x, 1, 8, 5), std::sqrt(32.0 / 7.0), 1e-15);
    EXPECT_NEAR(STDEVP(x, 1, 8, 5), 2.0, 1e-15);
    // The mean passed in need not be exact: with 0 the squares add up to 232, and taking off 40² /
    // 8 = 200 leaves the same 32.
    EXPECT_NEAR(STDEV(x, 1, 8, 0), std::sqrt(32.0 / 7.0), 1e-14);
    EXPECT_NEAR(STDEVP(x, 1, 8, 0), 2.0, 1e-14);
    // Nearly constant data whose variance rounds below 0, one value, no values.
    // (Seven values of 0.7 leave Σd² − (Σd)²/N at about −1e-15 for each of these M.)
    const TVector c = ToVector({0.7, 0.7, 0.7, 0.7, 0.7, 0.7, 0.7}, 1);
    for (double m : {0.0, 0.1, 0.3}) {
        EXPECT_EQ(STDEV(c, 1, 7, m), 0.0) << m;
        EXPECT_EQ(STDEVP(c, 1, 7, m), 0.0) << m;
    }
    // A single value leaves N - 1 = 0, so the result 0 has to come without that division.
    EXPECT_EQ(STDEV(x, 2, 2, 4), 0.0);
    EXPECT_EQ(MEAN(x, 3, 2), 0.0);
}

TEST(Sorting, SortsMediansAgainstNumpy) {
    std::mt19937_64 gen(21);
    std::uniform_real_distribution<double> u(-100, 100);
    std::string input;
    std::vector<std::vector<double>> samples;
    for (int32_t n : {1, 2, 3, 10, 101, 1000}) {
        std::vector<double> s(static_cast<std::size_t>(n));
        // Rounding leaves at most 201 different values for 1000 draws, so ties are certain.
        for (double& v : s) v = n == 1000 ? std::round(u(gen)) : u(gen);  // many ties in the last
        samples.push_back(s);
        input += test::FormatNumbers(s) + ";\n";
    }
    const std::vector<double> ref = test::ParseNumbers(test::RunPython(
        "import sys, numpy as np\n"
        "for r in sys.stdin.read().split(';'):\n"
        "    if r.strip():\n"
        "        v = np.array([float(x) for x in r.split()])\n"
        "        print(repr(float(np.median(v))))\n",
        input));
    ASSERT_EQ(ref.size(), samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        std::vector<double> sorted = samples[k];
        std::sort(sorted.begin(), sorted.end());
        const int32_t n = static_cast<int32_t>(sorted.size());
        // The two copies start at index 1 and index 0, so both sorts are also tested on honouring
        // the lower bound they are given.
        TVector a = ToVector(samples[k], 1), d = ToVector(samples[k], 0);
        QSORT(a, 1, n);
        EXPECT_EQ(Stretch(a, 1, n), sorted);
        DQSORT(d, 0, n - 1);
        EXPECT_EQ(Stretch(d, 0, n - 1), std::vector<double>(sorted.rbegin(), sorted.rend()));
        TVector m = ToVector(samples[k], 1);
        // The order of these two calls matters. The first sorts m in place, which makes the claim
        // of sorted input in the second one true.
        EXPECT_EQ(MEDIAN(m, 1, n, false), ref[k]);
        EXPECT_EQ(MEDIAN(m, 1, n, true), ref[k]);
    }
    TVector small = ToVector({3, 1, 2}, 1);
    EXPECT_EQ(MEDIAN(small, 1, 3, false), 2);
    EXPECT_EQ(Stretch(small, 1, 3), (std::vector<double>{1, 2, 3}));
    TVector even = ToVector({4, 1, 3, 2}, 1);
    // An even count averages the two middle values: (2 + 3) / 2.
    EXPECT_EQ(MEDIAN(even, 1, 4, false), 2.5);
    TVector same = ToVector({5, 5, 5, 5, 5}, 1);
    QSORT(same, 1, 5);
    DQSORT(same, 1, 5);
    EXPECT_EQ(Stretch(same, 1, 5), (std::vector<double>(5, 5.0)));
    EXPECT_EQ(MEDIAN(same, 3, 2, false), 0.0);  // nothing to take the median of
}

TEST(Correlation, CorrelAndPairedTestAgainstScipy) {
    std::mt19937_64 gen(5);
    std::normal_distribution<double> nd;
    std::vector<double> x(30), y(30);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = nd(gen);
        // y follows x with added noise, so the correlation is neither 0 nor 1, and the shift of
        // 0.3 separates the means for the paired test.
        y[i] = 0.6 * x[i] + 0.5 * nd(gen) + 0.3;
    }
    const std::vector<double> ref = test::ParseNumbers(test::RunPython(
        "import sys\nfrom scipy import stats\n"
        "v = [float(t) for t in sys.stdin.read().split()]\n"
        "x, y = v[:30], v[30:]\n"
        "print(repr(stats.pearsonr(x, y)[0]))\n"
        "print(repr(stats.ttest_rel(x, y).statistic))\n",
        test::FormatNumbers(x) + test::FormatNumbers(y)));
    ASSERT_EQ(ref.size(), 2u);
    const TVector vx = ToVector(x, 1), vy = ToVector(y, 1);
    // Both calls use the index range 1 to 30, hence the 29 degrees of freedom below.
    EXPECT_NEAR(CORREL(vx, vy, 1, 30), ref[0], 1e-14);
    EXPECT_EQ(MATHERR(), MATOK);
    double t = 0;
    int32_t dof = 0;
    STUDPAIRED(vx, vy, 1, 30, t, dof);
    // The sign is compared too, so the differences must be taken as x - y, as scipy does.
    EXPECT_NEAR(t, ref[1], 1e-12 * std::fabs(ref[1]));
    EXPECT_EQ(dof, 29);

    // Constant data: no correlation and no t statistic, but defined results.
    const TVector c = ToVector({2, 2, 2, 2}, 1), z = ToVector({1, 3, 2, 5}, 1);
    SETERRCODE(MATOK);
    EXPECT_EQ(CORREL(c, z, 1, 4), 0.0);
    EXPECT_EQ(MATHERR(), MATSING);
    // A sample paired with itself has only zero differences, so their spread is 0 and t would be 0
    // / 0.
    STUDPAIRED(z, z, 1, 4, t, dof);
    EXPECT_EQ(t, MAXNUM);
    EXPECT_EQ(dof, 3);
    EXPECT_EQ(MATHERR(), MATSING);
}

TEST(AxisScaling, IntervalsAndAutoscale) {
    struct Case {
        double x1, x2;
        int32_t mindiv, maxdiv;
        double min, max, step;
    };
    // The ends are widened to multiples of the step: -7.3 and -1.2 become -8 and -1 with step 1.
    // That is seven steps with maxdiv = 6, so the limit does not apply to the widened range.
    const std::vector<Case> cases = {
        {0, 7.3, 2, 6, 0, 8, 2},
        {0.013, 0.078, 2, 6, 0.01, 0.08, 0.01},
        {-7.3, -1.2, 2, 6, -8, -1, 1},
        {5, 5, 2, 6, -1, -1, -1},       // empty interval: nothing changes
        {0, 10, 5, 5, -1, -1, -1},      // the step jumps over five parts: nothing changes
        {0, 10, 6, 2, -1, -1, -1},      // crossed division counts
        {0, INFINITY, 2, 6, -1, -1, -1},
    };
    for (const Case& c : cases) {
        // No valid case expects -1 for all three, so finding -1 everywhere means that INTERVAL
        // changed nothing.
        double mn = -1, mx = -1, st = -1;
        INTERVAL(c.x1, c.x2, c.mindiv, c.maxdiv, mn, mx, st);
        EXPECT_NEAR(mn, c.min, 1e-12) << c.x1 << " " << c.x2;
        EXPECT_NEAR(mx, c.max, 1e-12) << c.x1 << " " << c.x2;
        EXPECT_NEAR(st, c.step, 1e-12) << c.x1 << " " << c.x2;
    }
    // A step below the spacing of doubles near the ends: the call ends, and what it gives
    // encloses the interval.
    for (double x1 : {1e20, -1e20, 3e300}) {
        double mn = 0, mx = 0, st = 0;
        // x2 lies two doubles above x1. Near 1e20 neighbouring doubles are 16384 apart, so the
        // whole interval is 32768 wide.
        const double x2 = std::nextafter(std::nextafter(x1, INFINITY), INFINITY);
        INTERVAL(x1, x2, 2, 6, mn, mx, st);
        // A step still at 0 means no scale was given; then the test asks just that the call
        // returned.
        if (st != 0) {
            EXPECT_LE(mn, x1);
            EXPECT_GE(mx, x2);
        }
    }
    double mn, mx, st;
    // On a log scale the ends are powers of ten around the data, 0.01 below 0.05 and 1000 above
    // 200, and the step is the factor 10 between marks.
    AUTOSCALE(ToVector({0.05, 3, 200}, 1), 1, 3, LogScale, mn, mx, st);
    EXPECT_NEAR(mn, 0.01, 1e-15);
    EXPECT_NEAR(mx, 1000, 1e-10);
    EXPECT_EQ(st, 10);
    // A value that has no logarithm moves the lower end to 0.001, where 0.05 alone would give
    // 0.01.
    AUTOSCALE(ToVector({0.05, -3, 200}, 1), 1, 3, LogScale, mn, mx, st);
    EXPECT_EQ(mn, 0.001);
    EXPECT_EQ(mx, 1000);
    EXPECT_EQ(st, 10);
    // The extremes, 0 and 7.3, sit in the middle of the data, so they have to be searched for. The
    // scale matches the first INTERVAL case.
    AUTOSCALE(ToVector({3.1, 0, 7.3, 2}, 1), 1, 4, LinScale, mn, mx, st);
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(mx, 8);
    EXPECT_EQ(st, 2);
}

}  // namespace
}  // namespace qv
