/*
 * Checks a polynomial solver against hand-computed roots, nearly degenerate cubics and numpy.
 * Roots wraps the call: it derives the degree from the number of coefficients, constant term
 * first, and returns the solver's count together with the root slots. A non-negative count is a
 * number of real roots, while negative values mark cases without a definite set of roots. The
 * table compares roots position by position, so it also fixes their order; the numpy comparison
 * accepts any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "numerics/PolynomialRoots.h"
#include "support/Matrices.h"
#include "support/Python.h"

namespace qv {
namespace {

struct Result {
    int32_t count;
    std::vector<Complex> z;
};

Result Roots(const std::vector<double>& coef) {
    const int32_t deg = static_cast<int32_t>(coef.size()) - 1;
    TCompVector z;
    // The vector gets at least four usable slots even for lower degrees. Slot 0 is not used, so
    // the roots are read from 1 to deg, whatever count came back.
    DIMCOMPVECTOR(z, std::max(deg, 4));
    const int32_t n = ROOTPOL(test::ToVector(coef, 0), deg, z);
    std::vector<Complex> out;
    for (int32_t i = 1; i <= deg; ++i) out.push_back(z[i]);
    return {n, out};
}

TEST(PolynomialRoots, ClosedFormsInTheirOrder) {
    const double s = 0.8660254037844386;
    struct Case {
        const char* name;
        std::vector<double> coef;
        int32_t count;
        std::vector<Complex> z;
    };
    // The count covers real roots only, so x^4-1 gives 2 although four slots are filled. For a
    // constant, -1 means that any x solves it (0 = 0) and -2 that none does (3 = 0). When leading
    // zeros lower the degree, the slots beyond the true degree are zero.
    const std::vector<Case> cases = {
        {"x^2-3x+2", {2, -3, 1}, 2, {{2, 0}, {1, 0}}},
        {"x^2+1", {1, 0, 1}, 0, {{0, 1}, {0, -1}}},
        {"x^3-6x^2+11x-6", {-6, 11, -6, 1}, 3, {{1, 0}, {3, 0}, {2, 0}}},
        {"x^3-1", {-1, 0, 0, 1}, 1, {{1, 0}, {-0.5, s}, {-0.5, -s}}},
        {"x^4-1", {-1, 0, 0, 0, 1}, 2, {{-1, 0}, {1, 0}, {0, 1}, {0, -1}}},
        {"x^4-10x^3+35x^2-50x+24", {24, -50, 35, -10, 1}, 4, {{1, 0}, {2, 0}, {4, 0}, {3, 0}}},
        {"x^4-5x^2+4", {4, 0, -5, 0, 1}, 4, {{-2, 0}, {-1, 0}, {2, 0}, {1, 0}}},
        {"x^4-x", {0, -1, 0, 0, 1}, 2, {{1, 0}, {-0.5, s}, {-0.5, -s}, {0, 0}}},
        {"0x+0", {0, 0}, -1, {{0, 0}}},
        {"3+0x", {3, 0}, -2, {{0, 0}}},
        // Double roots: the trigonometric and square-root forms must not leave their domain.
        {"(x-1)^2(x+2)", {2, -3, 0, 1}, 1, {{-2, 0}, {1, 0}, {1, 0}}},
        {"(x-1)^2(x+1)^2", {1, 0, -2, 0, 1}, 4, {{-1, 0}, {-1, 0}, {1, 0}, {1, 0}}},
        {"(x^2+1)^2", {1, 0, 2, 0, 1}, 0, {{0, 1}, {0, -1}, {0, 1}, {0, -1}}},
        {"(x-3)^4", {81, -108, 54, -12, 1}, 4, {{3, 0}, {3, 0}, {3, 0}, {3, 0}}},
        // Leading zero coefficients lower the degree.
        {"x^2-3x+2 as degree 6", {2, -3, 1, 0, 0, 0, 0}, 2, {{2, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"5 as degree 5", {5, 0, 0, 0, 0, 0}, -2, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        const Result r = Roots(c.coef);
        EXPECT_EQ(r.count, c.count) << c.name;
        ASSERT_EQ(r.z.size(), c.z.size()) << c.name;
        for (std::size_t i = 0; i < c.z.size(); ++i) {
            // A fourfold root is only fixed to the fourth root of the rounding.
            const double tol = std::string(c.name) == "(x-3)^4" ? 1e-3 : 1e-7;
            EXPECT_NEAR(r.z[i].X, c.z[i].X, tol) << c.name << " root " << i + 1;
            EXPECT_NEAR(r.z[i].Y, c.z[i].Y, tol) << c.name << " root " << i + 1;
        }
    }
}

TEST(PolynomialRoots, DegreeBelowOneIsAnError) {
    TCompVector z;
    DIMCOMPVECTOR(z, 2);
    // Clearing the code first proves that the -1 read below was set by this call.
    SETERRCODE(MATOK);
    EXPECT_EQ(ROOTPOL(test::ToVector({4}, 0), 0, z), -1);
    EXPECT_EQ(MATHERR(), -1);
    EXPECT_EQ(ROOTPOL(test::ToVector({4}, 0), -3, z), -1);
}

TEST(PolynomialRoots, CubicsWithDoubleRootsStayFinite) {
    // (x − a)²(x − b) over many a, b: the discriminant is 0 up to rounding, on either side.
    for (double a : {-3.7, -1.0, 0.1, 0.3, 1.0 / 3.0, 2.5, 1e3})
        for (double b : {-2.0, 0.7, 5.0}) {
            // Expanding gives x³ - (2a + b)x² + (a² + 2ab)x - a²b, stored constant first. For a =
            // 2.5 and b = 5 that is {-31.25, 31.25, -10, 1}.
            const std::vector<double> coef = {-a * a * b, a * a + 2 * a * b, -(2 * a + b), 1};
            const Result r = Roots(coef);
            // Rounding can turn the double root into two real roots or into a conjugate pair, so
            // only the single root is certain to be counted.
            EXPECT_GE(r.count, 1);
            std::vector<double> re;
            for (const Complex& z : r.z) {
                EXPECT_TRUE(std::isfinite(z.X) && std::isfinite(z.Y));
                re.push_back(z.X);
            }
            std::sort(re.begin(), re.end());
            // No a equals a b in these lists, so comparing the two is enough to put the expected
            // roots in ascending order.
            const std::vector<double> want = a < b ? std::vector<double>{a, a, b} : std::vector<double>{b, a, a};
            for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(re[i], want[i], 1e-6 * (1 + std::fabs(want[i]))) << a << " " << b;
        }
}

TEST(PolynomialRoots, AgainstNumpy) {
    std::string input;
    // The seed depends only on the degree, so the loop below can generate the same coefficients
    // again instead of storing them. Semicolons separate the polynomials.
    for (int32_t deg = 2; deg <= 9; ++deg) input += test::FormatNumbers(test::RandomNormal(deg + 1, 40 + deg)) + ";\n";
    // The script reverses each list because numpy expects the highest power first.
    const std::vector<double> all = test::ParseNumbers(test::RunPython(
        "import sys, numpy as np\n"
        "for r in sys.stdin.read().split(';'):\n"
        "    if r.strip():\n"
        "        c = [float(t) for t in r.split()]\n"
        "        for z in np.roots(c[::-1]): print(repr(z.real), repr(z.imag))\n",
        input));
    // Degrees 2 to 9 have 44 roots in total, each printed as two numbers, which makes 88.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(2 * (2 + 9) * 8 / 2));
    std::size_t at = 0;
    for (int32_t deg = 2; deg <= 9; ++deg) {
        const std::vector<double> coef = test::RandomNormal(deg + 1, 40 + deg);
        const std::vector<double> ref(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + 2 * deg));
        at += 2 * deg;
        std::vector<Complex> want;
        for (int32_t i = 0; i < deg; ++i) want.push_back({ref[2 * i], ref[2 * i + 1]});
        const Result r = Roots(coef);
        int32_t real = 0;
        // The comparison with 0 is exact, so a real root must come back with no rounding left in
        // its imaginary part.
        for (const Complex& z : r.z) real += z.Y == 0 ? 1 : 0;
        EXPECT_EQ(r.count, real) << deg;
        // Every root of ours matches one of numpy's, each used once.
        std::vector<bool> used(want.size(), false);
        for (const Complex& z : r.z) {
            std::size_t best = 0;
            double bestd = INFINITY;
            // Each root takes the nearest reference root still free. A NaN root is never nearer
            // than infinity, so bestd stays infinite and the check below fails.
            for (std::size_t k = 0; k < want.size(); ++k) {
                const double d = std::hypot(z.X - want[k].X, z.Y - want[k].Y);
                if (!used[k] && d < bestd) {
                    bestd = d;
                    best = k;
                }
            }
            used[best] = true;
            // The tolerance grows with the size of the root: about 1e-9 near zero and relative for
            // large ones.
            EXPECT_LT(bestd, 1e-9 * (1 + std::hypot(z.X, z.Y))) << "degree " << deg;
        }
    }
}

}  // namespace
}  // namespace qv
