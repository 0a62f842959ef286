/*
 * Checks a BFGS minimiser on small functions with known gradients, comparing the points it reaches
 * with scipy's and pinning its result codes and iteration log. Vectors and matrices start at index
 * 1, so x[1] here is x[0] in the Python text. The result code and the log request are state
 * outside the call's arguments. A test therefore plants a stale code or asks for a log before the
 * run, and reads the code or the file after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/NonlinearFit.h"
#include "numerics/QuasiNewton.h"
#include "support/Matrices.h"
#include "support/Python.h"

namespace qv {
namespace {

using test::ToVector;

double Rosenbrock(const TVector& x) {
    return 100 * std::pow(x[2] - x[1] * x[1], 2) + std::pow(1 - x[1], 2);
}
// The gradient is written through a const reference, so g must already have its size when this
// runs. At (-1.2, 1) it gives g[1] = -211.2 - 4.4 = -215.6 and g[2] = -88.
void RosenbrockGrad(const TVector& x, const TVector& g) {
    g[1] = -400 * x[1] * (x[2] - x[1] * x[1]) - 2 * (1 - x[1]);
    g[2] = 200 * (x[2] - x[1] * x[1]);
}
double Bowl(const TVector& x) { return std::pow(x[1] - 1, 2) + 10 * std::pow(x[2] + 2, 2); }
void BowlGrad(const TVector& x, const TVector& g) {
    g[1] = 2 * (x[1] - 1);
    g[2] = 20 * (x[2] + 2);
}
double Beale(const TVector& x) {
    const double a = 1.5 - x[1] + x[1] * x[2], b = 2.25 - x[1] + x[1] * x[2] * x[2],
                 c = 2.625 - x[1] + x[1] * x[2] * x[2] * x[2];
    return a * a + b * b + c * c;
}
// Chain rule over the three residuals. At the start (1, 1) the factors in y vanish, so g[1] = 0,
// while g[2] = 3 + 9 + 15.75 = 27.75.
void BealeGrad(const TVector& x, const TVector& g) {
    const double y = x[2];
    const double a = 1.5 - x[1] + x[1] * y, b = 2.25 - x[1] + x[1] * y * y, c = 2.625 - x[1] + x[1] * y * y * y;
    g[1] = 2 * a * (y - 1) + 2 * b * (y * y - 1) + 2 * c * (y * y * y - 1);
    g[2] = 2 * a * x[1] + 2 * b * 2 * x[1] * y + 2 * c * 3 * x[1] * y * y;
}
// Four-dimensional extended Rosenbrock.
double Rosen4(const TVector& x) {
    double s = 0;
    for (int i = 1; i <= 3; ++i) s += 100 * std::pow(x[i + 1] - x[i] * x[i], 2) + std::pow(1 - x[i], 2);
    return s;
}
// Term i depends on x[i] and x[i + 1], so components 2 and 3 collect two contributions. That is
// why g is cleared first and then added to.
void Rosen4Grad(const TVector& x, const TVector& g) {
    for (int i = 1; i <= 4; ++i) g[i] = 0;
    for (int i = 1; i <= 3; ++i) {
        g[i] += -400 * x[i] * (x[i + 1] - x[i] * x[i]) - 2 * (1 - x[i]);
        g[i + 1] += 200 * (x[i + 1] - x[i] * x[i]);
    }
}

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed
// comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TempPath(const std::string& name) {
    // The running test's name goes into the file name, which keeps two tests that both ask for
    // bfgs.log apart. It needs a running test, since current_test_info() is null outside one.
    return std::string(QV_BINARY_DIR) + "/numerics/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "_" + name;
}

// The minima that scipy's BFGS finds from the same starts.
TEST(QuasiNewton, TextbookFunctionsAgreeWithScipy) {
    // Beale is passed without a gradient, so scipy estimates that one by finite differences.
    const auto ref = test::ParseNumbers(test::RunPython(R"(
import numpy as np
from scipy.optimize import minimize, rosen, rosen_der
def beale(x):
    return (1.5 - x[0] + x[0]*x[1])**2 + (2.25 - x[0] + x[0]*x[1]**2)**2 + (2.625 - x[0] + x[0]*x[1]**3)**2
cases = [(rosen, rosen_der, [-1.2, 1.0]),
         (lambda x: (x[0]-1)**2 + 10*(x[1]+2)**2, lambda x: np.array([2*(x[0]-1), 20*(x[1]+2)]), [0.0, 0.0]),
         (beale, None, [1.0, 1.0]),
         (rosen, rosen_der, [-1.2, 1.0, -0.5, 0.8])]
for f, g, x0 in cases:
    r = minimize(f, x0, jac=g, method='BFGS', options={'gtol': 1e-10})
    print(*[repr(v) for v in r.x])
)",
                                                        ""));
    // Three cases with two coordinates and one with four: 2 + 2 + 2 + 4 = 10. refAt is the offset
    // of a case's first coordinate in this flat list.
    ASSERT_EQ(ref.size(), 10u);
    struct Case {
        TFuncNVar f;
        TGradient g;
        std::vector<double> start;
        std::size_t refAt;
    };
    const Case cases[] = {
        {Rosenbrock, RosenbrockGrad, {-1.2, 1}, 0},
        {Bowl, BowlGrad, {0, 0}, 2},
        {Beale, BealeGrad, {1, 1}, 4},
        {Rosen4, Rosen4Grad, {-1.2, 1, -0.5, 0.8}, 6},
    };
    for (const Case& c : cases) {
        const int32_t n = static_cast<int32_t>(c.start.size());
        TVector x = ToVector(c.start, 1), g;
        TMatrix h;
        DIMVECTOR(g, n);
        DIMMATRIX(h, n, n);
        double f = 0;
        BFGS(c.f, c.g, x, 1, n, 10000, 1e-12, f, g, h);
        EXPECT_EQ(MATHERR(), OPTOK) << c.refAt;
        for (int32_t i = 1; i <= n; ++i)
            EXPECT_NEAR(x[i], ref[c.refAt + static_cast<std::size_t>(i) - 1], 1e-5) << "case " << c.refAt << " x" << i;
        // The minimum value of all four functions is 0, so f itself measures what error is left.
        EXPECT_LT(f, 1e-10) << c.refAt;
    }
}

TEST(QuasiNewton, StopsAndTheirCodes) {
    TVector x, g;
    TMatrix h;
    DIMVECTOR(g, 2);
    DIMMATRIX(h, 2, 2);
    double f = 0;
    // At the minimum the gradient vanishes: back at once, X unchanged.
    x = ToVector({1, -2}, 1);
    // The stale code shows that BFGS sets OPTOK itself, even when it returns without iterating.
    SETERRCODE(-9);
    BFGS(Bowl, BowlGrad, x, 1, 2, 100, 1e-8, f, g, h);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_EQ(x[1], 1);
    EXPECT_EQ(x[2], -2);
    EXPECT_EQ(f, 0);
    // MAXITER = 0: one evaluation, code 0, X unchanged, H the identity.
    x = ToVector({0, 0}, 1);
    // At (0, 0) the bowl is 1 + 10 * 4 = 41 and its second slope is 20 * 2 = 40, the values
    // expected below.
    BFGS(Bowl, BowlGrad, x, 1, 2, 0, 1e-8, f, g, h);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_EQ(x[1], 0);
    EXPECT_EQ(f, 41);
    EXPECT_EQ(g[2], 40);
    EXPECT_EQ(h[1][1], 1);
    EXPECT_EQ(h[1][2], 0);
    // One iteration whose line search moves the point: not converged.
    BFGS(Bowl, BowlGrad, x, 1, 2, 1, 1e-8, f, g, h);
    EXPECT_EQ(MATHERR(), OPTNONCONV);
    // x was still (0, 0) when the second run began, so a value below 41 proves that its single
    // iteration moved the point.
    EXPECT_LT(f, 41);
}

// A gradient that never changes leaves the update nothing to correct: the run ends there with
// success, whatever code was set before, and its log is complete and closed.
double Parabola3(const TVector& x) { return (x[1] - 3) * (x[1] - 3); }
// The constant slope of -1 points the search from 0 towards 3, yet two successive gradients differ
// by 0.
void StaleGradient(const TVector&, const TVector& g) { g[1] = -1; }

TEST(QuasiNewton, UnchangedGradientEndsWithSuccessAndClosesTheLog) {
    const std::string log = TempPath("bfgs.log");
    SAVEBFGS(log);
    TVector x = ToVector({0}, 1), g;
    TMatrix h;
    DIMVECTOR(g, 1);
    DIMMATRIX(h, 1, 1);
    double f = 0;
    SETERRCODE(-9);
    BFGS(Parabola3, StaleGradient, x, 1, 1, 100, 1e-8, f, g, h);
    EXPECT_EQ(MATHERR(), OPTOK);
    EXPECT_NEAR(x[1], 3, 0.1);  // where the line search ended
    EXPECT_EQ(ReadFile(log), "BFGS\nIter         F\n   0    9.0000E+000\n");
    // Logging ended with that run.
    BFGS(Parabola3, StaleGradient, x, 1, 1, 100, 1e-8, f, g, h);
    // The second run starts near 3, not at 0, so a log appended to or rewritten would no longer
    // show the single value 9.
    EXPECT_EQ(ReadFile(log), "BFGS\nIter         F\n   0    9.0000E+000\n");
}

TEST(QuasiNewton, LogHasOneLinePerIteration) {
    const std::string log = TempPath("bfgs.log");
    SAVEBFGS(log);
    TVector x = ToVector({0, 0}, 1), g;
    TMatrix h;
    DIMVECTOR(g, 2);
    DIMMATRIX(h, 2, 2);
    double f = 0;
    BFGS(Bowl, BowlGrad, x, 1, 2, 1000, 1e-10, f, g, h);
    ASSERT_EQ(MATHERR(), OPTOK);
    EXPECT_NEAR(x[1], 1, 1e-8);
    EXPECT_NEAR(x[2], -2, 1e-8);
    std::istringstream lines(ReadFile(log));
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    // Two heading lines, iteration 0 and at least one real iteration.
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all[0], "BFGS");
    EXPECT_EQ(all[1], "Iter         F");
    for (std::size_t i = 2; i < all.size(); ++i) {
        // Four characters of iteration number, four blanks and an eleven-character value such as
        // 4.1000E+001 make 19.
        EXPECT_EQ(all[i].size(), 19u) << all[i];
        EXPECT_EQ(std::stoi(all[i].substr(0, 4)), static_cast<int>(i - 2)) << all[i];
    }
    EXPECT_EQ(all[2], "   0    4.1000E+001");
}

}  // namespace
}  // namespace qv
