/*
 * Exercises matrix inversion, line search, simplex and Marquardt on small functions whose minima
 * are known by hand. The optimisers report ordinary outcomes through MATHERR, which is read after
 * each call, while arithmetic faults arrive as exceptions. Vectors carry an unused element 0,
 * since the parameters run from index 1. The log tests name a file first, run once, and then read
 * the file back line by line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "numerics/ArithmeticFault.h"
#include "numerics/GaussJordan.h"
#include "numerics/LineSearch.h"
#include "numerics/Marquardt.h"
#include "numerics/Simplex.h"
#include "support/Matrices.h"

namespace qv {
namespace {

using test::FromMatrix;
using test::ToMatrix;
using test::ToVector;

// The left square part is replaced by its inverse and the extra column by the solution: 2x = 2 and
// 4y = 4 give the trailing 1s. The second matrix has determinant 1 - 9 = -8, which checks the
// sign. More rows than columns is refused before anything is changed.
TEST(GaussJordan, InverseSolutionDeterminantAndFailures) {
    TMatrix a = ToMatrix({2, 0, 2, 0, 4, 4}, 2, 3, 1);
    double det = 0;
    GAUSSJORDAN(a, 1, 2, 3, det);
    ASSERT_EQ(MATHERR(), MATOK);
    EXPECT_EQ(FromMatrix(a, 2, 3, 1), (std::vector<double>{0.5, 0, 1, 0, 0.25, 1}));
    EXPECT_EQ(det, 8);

    a = ToMatrix({1, 3, 3, 1}, 2, 2, 1);
    GAUSSJORDAN(a, 1, 2, 2, det);
    ASSERT_EQ(MATHERR(), MATOK);
    EXPECT_EQ(det, -8);
    EXPECT_LT(test::MaxAbsDiff(FromMatrix(a, 2, 2, 1), {-0.125, 0.375, 0.375, -0.125}), 1e-16);

    a = ToMatrix({1, 2, 0, 0}, 2, 2, 1);
    GAUSSJORDAN(a, 1, 2, 2, det);
    EXPECT_EQ(MATHERR(), MATSING);

    a = ToMatrix({1, 2, 3, 4, 5, 6}, 2, 3, 1);
    GAUSSJORDAN(a, 1, 3, 2, det);
    EXPECT_EQ(MATHERR(), MATERRDIM);
    EXPECT_EQ(FromMatrix(a, 2, 3, 1), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

double Parabola(const TVector& x) { return (x[1] - 2) * (x[1] - 2) + 1; }

TEST(LineSearch, MinimisesAlongDirectionAndKeepsZeroSteps) {
    TVector x = ToVector({0, 0}, 0), dir = ToVector({0, 1}, 0);
    double r = 0.1, f = 0;
    LINMIN(Parabola, x, dir, 1, 1, r, 100, 1e-12, f);
    EXPECT_EQ(MATHERR(), OPTOK);
    // Close to the minimum the function differs from 1 by the square of the distance, so an error
    // of 1e-7 in x corresponds to 1e-14 in f.
    EXPECT_NEAR(x[1], 2, 1e-7);
    EXPECT_NEAR(f, 1, 1e-14);

    // Either a zero first step or a zero direction rules out movement. The search then reports
    // success with r = 0 and leaves x at 3, although the minimum is at 2.
    for (auto [rStart, d] : {std::pair{0.0, 1.0}, std::pair{0.5, 0.0}}) {
        x[1] = 3;
        dir[1] = d;
        r = rStart;
        LINMIN(Parabola, x, dir, 1, 1, r, 100, 0.01, f);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(x[1], 3);
        EXPECT_EQ(MATHERR(), OPTOK);
    }
}

// An objective falling without bound: bracketing stops when values become non-finite.
double Downhill(const TVector& x) { return -std::exp(x[1]); }

TEST(LineSearch, BracketingStopsAtNonFiniteValues) {
    TVector x = ToVector({0, 0}, 0), dir = ToVector({0, 1}, 0);
    double r = 0.1, f = 0;
    EXPECT_THROW(LINMIN(Downhill, x, dir, 1, 1, r, 100, 0.01, f), ArithmeticFault);
}

// The tolerance is relative, so 1.0005 matches 1 at 1e-3. Against 0 a tiny absolute floor takes
// over, which lets 1e-17 pass but not 3e-16. A NaN matches nothing.
TEST(LineSearch, CompareVectors) {
    EXPECT_TRUE(COMPVEC(ToVector({0, 1e-17}, 0), ToVector({0, 0}, 0), 1, 1, 1e-3));
    EXPECT_FALSE(COMPVEC(ToVector({0, 3e-16}, 0), ToVector({0, 0}, 0), 1, 1, 1e-3));
    EXPECT_TRUE(COMPVEC(ToVector({0, 1.0005, 2}, 0), ToVector({0, 1, 2}, 0), 1, 2, 1e-3));
    EXPECT_FALSE(COMPVEC(ToVector({0, 1, NAN}, 0), ToVector({0, 1, 2}, 0), 1, 2, 1e-3));
}

double Bowl(const TVector& b) { return (b[1] - 3) * (b[1] - 3) + (b[2] + 1) * (b[2] + 1); }
double Rosenbrock(const TVector& b) {
    return 100 * (b[2] - b[1] * b[1]) * (b[2] - b[1] * b[1]) + (1 - b[1]) * (1 - b[1]);
}
double DivideByFirst(const TVector& b) { return 1.0 / (b[1] - 2.0) + b[2] * b[2]; }

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);) lines.push_back(s);
    return lines;
}

TEST(Simplex, TextbookProblems) {
    struct Case {
        TFuncNVar f;
        std::vector<double> start, expected;
        double tol, accuracy;
    };
    const Case cases[] = {
        {Bowl, {1, 1}, {3, -1}, 1e-8, 1e-7},
        {Rosenbrock, {-1.2, 1}, {1, 1}, 1e-10, 1e-6},
    };
    for (const Case& c : cases) {
        TVector x = ToVector({0, c.start[0], c.start[1]}, 0);
        double f = 0;
        SIMPLEX(c.f, x, 1, 2, 5000, c.tol, f);
        EXPECT_EQ(MATHERR(), OPTOK);
        EXPECT_NEAR(x[1], c.expected[0], c.accuracy);
        EXPECT_NEAR(x[2], c.expected[1], c.accuracy);
        // Exact equality is intended: the returned value must belong to the returned point and not
        // to another vertex.
        EXPECT_EQ(f, c.f(x));
    }
    TVector x = ToVector({0, 1, 1}, 0);
    double f = 0;
    // With no iterations allowed the call still succeeds and evaluates the start point: (1 - 3)² +
    // (1 + 1)² = 8.
    SIMPLEX(Bowl, x, 1, 2, 0, 1e-8, f);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_EQ(x[1], 1);
    EXPECT_EQ(f, 8);
    // Large parameters with a small absolute tolerance run to the iteration limit.
    x = ToVector({0, 1e6, 1e6}, 0);
    SIMPLEX(Bowl, x, 1, 2, 50, 1e-8, f);
    EXPECT_EQ(MATHERR(), OPTNONCONV);
}

// The log holds one line per iteration; a run that meets the tolerance in its last permitted
// iteration succeeds.
TEST(Simplex, LogAndToleranceInLastIteration) {
    const std::string path = ::testing::TempDir() + "simplex.log";
    TVector x = ToVector({0, 1, 1}, 0);
    double f = 0;
    SAVESIMPLEX(path);
    SIMPLEX(Bowl, x, 1, 2, 1000, 1e-6, f);
    ASSERT_EQ(MATHERR(), OPTOK);
    const auto lines = Lines(path);
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Simplex");
    EXPECT_EQ(lines[1], "Iter         F");
    // The start simplex has the vertices (1, 1), (1.5, 1) and (1, 1.5) with values 8, 6.25 and
    // 10.25, so the first logged value is its best one, before any move.
    EXPECT_EQ(lines[2], "   1    6.2500E+000");
    // Two heading lines come before the iterations.
    const int32_t iterations = static_cast<int32_t>(lines.size()) - 2;
    EXPECT_EQ(lines.back().substr(0, 4), (std::ostringstream() << std::setw(4) << iterations).str());

    // The run is deterministic, so the iteration count taken from the log is the exact budget
    // needed, and one less must fail.
    for (auto [maxIter, code] : {std::pair{iterations, OPTOK}, std::pair{iterations - 1, OPTNONCONV}}) {
        x = ToVector({0, 1, 1}, 0);
        SIMPLEX(Bowl, x, 1, 2, maxIter, 1e-6, f);
        EXPECT_EQ(MATHERR(), code) << maxIter;
    }
    // Logging was switched off by the run's end.
    std::remove(path.c_str());
    SIMPLEX(Bowl, x, 1, 2, 10, 1e-6, f);
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST(Simplex, FaultEndsTheRunWithTheCallersFlagsRestored) {
    // The start simplex scales the first coordinate by 1.5, onto the pole at 2.
    TVector x = ToVector({0, 4.0 / 3.0, 1}, 0);
    double f = 0;
    // Starting from cleared flags means that a fault flag found afterwards can only come from the
    // run, whose division by zero must not leak out to the caller.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_INEXACT);
    EXPECT_THROW(SIMPLEX(DivideByFirst, x, 1, 2, 100, 1e-8, f), ArithmeticFault);
    EXPECT_EQ(std::fetestexcept(kFaultFlags), 0);
}

// Quadratic objective with its exact Hessian for the Marquardt method.
void BowlHess(const TVector& b, const TVector& g, const TMatrix& h) {
    // Gradient and Hessian are both half the true derivatives of Bowl. The factor cancels in the
    // Newton step: at (1, 1) the gradient is (-2, 2), and subtracting it lands on (3, -1)
    // directly.
    g[1] = b[1] - 3;
    g[2] = b[2] + 1;
    h[1][1] = 1;
    h[1][2] = 0;
    h[2][1] = 0;
    h[2][2] = 1;
}

TEST(Marquardt, BowlBudgetExactFitAndLog) {
    const std::string path = ::testing::TempDir() + "marquardt.log";
    TVector x = ToVector({0, 1, 1}, 0), g;
    TMatrix hInv;
    DIMVECTOR(g, 2);
    DIMMATRIX(hInv, 2, 2);
    double f = 0, det = 0;
    SAVEMARQUARDT(path);
    MARQUARDT(Bowl, BowlHess, x, 1, 2, 100, 1e-10, f, g, hInv, det);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_NEAR(x[1], 3, 1e-12);
    EXPECT_NEAR(x[2], -1, 1e-12);
    EXPECT_EQ(f, Bowl(x));
    // A determinant of exactly 1 belongs to the undamped Hessian, so the damping must be 0 when
    // the final inverse is formed. The last log line ends in zero for the same reason.
    EXPECT_EQ(det, 1);
    const auto lines = Lines(path);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Marquardt");
    EXPECT_EQ(lines[2], "   0    8.0000E+000    1.0000E-002");
    EXPECT_EQ(lines.back().substr(lines.back().size() - 12), " 0.0000E+000");

    // No iterations: nothing moves, H_inv at the start point.
    x = ToVector({0, 1, 1}, 0);
    // The gradient and Hessian are still evaluated once, so the inverse is valid even without a
    // step.
    MARQUARDT(Bowl, BowlHess, x, 1, 2, 0, 1e-10, f, g, hInv, det);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_EQ(x[1], 1);
    EXPECT_EQ(f, 8);
    EXPECT_EQ(hInv[1][1], 1);

    // Starting at the exact minimum (objective 0) is convergence, not a runaway damping factor.
    x = ToVector({0, 3, -1}, 0);
    MARQUARDT([](const TVector& b) { return Bowl(b) - 0.0; }, BowlHess, x, 1, 2, 100, 1e-10, f, g, hInv, det);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_EQ(x[1], 3);
    EXPECT_EQ(f, 0);
}

// A singular Hessian in the final step keeps the parameters and reports the failure.
void SingularHess(const TVector&, const TVector& g, const TMatrix& h) {
    g[1] = g[2] = 0;
    h[1][1] = h[1][2] = h[2][1] = h[2][2] = 0;
}

TEST(Marquardt, SingularSystemKeepsParameters) {
    TVector x = ToVector({0, 1, 1}, 0), g;
    TMatrix hInv;
    DIMVECTOR(g, 2);
    DIMMATRIX(hInv, 2, 2);
    double f = 0, det = 0;
    MARQUARDT(Bowl, SingularHess, x, 1, 2, 100, 1e-10, f, g, hInv, det);
    // MATHERR is the caller's only sign of this failure, as no exception is thrown.
    EXPECT_EQ(MATHERR(), OPTSING);
    EXPECT_EQ(x[1], 1);
    EXPECT_EQ(x[2], 1);
}

}  // namespace
}  // namespace qv
