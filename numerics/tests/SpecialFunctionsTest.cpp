/*
 * Checks gamma, beta and quantile functions against fixed values and against scipy, which is run
 * as a Python script. A test builds rows of arguments, gets one reference value per row in the
 * same order, then calls the function on the same rows and compares. The functions also report
 * through a shared error code, which has to be read before another of them is called. Tolerances
 * are relative where results are large and absolute where they pass through 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "numerics/SpecialFunctions.h"
#include "support/Python.h"

namespace qv {
namespace {

using test::FormatNumbers;
using test::ParseNumbers;
using test::RunPython;

// The equality test comes first so that two zeros or two equal infinities count as no error; inf -
// inf would give NaN. The floor of 1e-300 avoids a division by zero when want is 0. A NaN on
// either side gives NaN, which fails an EXPECT_LT.
double RelErr(double got, double want) {
    if (got == want) return 0.0;
    return std::fabs(got - want) / std::max(std::fabs(want), 1e-300);
}

// Reference values: one line of arguments in, one value out, by the named scipy expression
// evaluated on the columns a, b, c of each line.
std::vector<double> Reference(const std::string& expression, const std::vector<std::vector<double>>& args) {
    // The semicolon ends a row, so the white space that FormatNumbers puts between numbers does
    // not matter to the script.
    std::string input;
    for (const auto& row : args) input += FormatNumbers(row) + ";\n";
    // Two zeros are appended to each row, so rows of one, two or three columns all fill a, b and
    // c. The expression is pasted in as source text and must be a single Python expression. repr
    // prints enough digits to get the same double back.
    const std::string script =
        "import sys, numpy as np\n"
        "from scipy import special, stats, optimize\n"
        "rows = [r.split() for r in sys.stdin.read().split(';') if r.strip()]\n"
        "for r in rows:\n"
        "    v = [float(x) for x in r] + [0.0, 0.0]\n"
        "    a, b, c = v[0], v[1], v[2]\n"
        "    print(repr(float(" + expression + ")))\n";
    return ParseNumbers(RunPython(script, input));
}

// The call is stored and not made while the table is built, so the error code can be reset just
// before each one.
struct Case {
    const char* name;
    std::function<double()> call;
    double expected;
    int32_t code;
    double tol;  // relative; 0 for exact
};

TEST(SpecialFunctions, KnownValuesAndCodes) {
    // With these coefficients the degree 0 polynomial is c[0] = 2. P1EVL takes a leading
    // coefficient of 1 as given, so at 5 it yields 5 + 2 = 7.
    TABCOEF c = {2.0, 3.0};
    // Closed forms serve as expected values where they exist. For example, Γ(-2.5) = Γ(-1.5) /
    // -2.5 with Γ(-1.5) = 4/3·√π, and LNGAMMA takes the logarithm of the absolute value. Poles,
    // overflow and arguments outside the domain have a defined fallback value as well as a code,
    // and both are checked.
    const std::vector<Case> cases = {
        {"POLEVL degree 0", [&] { return POLEVL(5.0, c, 0); }, 2.0, FOK, 0},
        {"P1EVL degree 1", [&] { return P1EVL(5.0, c, 1); }, 7.0, FOK, 0},
        {"GAMMA(1)", [] { return GAMMA(1); }, 1.0, FOK, 0},
        {"GAMMA(5)", [] { return GAMMA(5); }, 24.0, FOK, 0},
        {"GAMMA(0.5)", [] { return GAMMA(0.5); }, std::sqrt(PI), FOK, 1e-15},
        {"GAMMA(-0.5)", [] { return GAMMA(-0.5); }, -2 * std::sqrt(PI), FOK, 1e-15},
        {"GAMMA(0)", [] { return GAMMA(0); }, -MAXNUM, FSING, 0},
        {"GAMMA(-1)", [] { return GAMMA(-1); }, MAXNUM, FSING, 0},
        {"GAMMA(171.7)", [] { return GAMMA(171.7); }, MAXNUM, FOVERFLOW, 0},
        // Far below -MAXGAM the value is smaller than any double.
        {"GAMMA(-200.5)", [] { return GAMMA(-200.5); }, 0.0, FUNDERFLOW, 0},
        {"GAMMA(-1e10-0.5)", [] { return GAMMA(-1e10 - 0.5); }, 0.0, FUNDERFLOW, 0},
        {"LNGAMMA(1)", [] { return LNGAMMA(1); }, 0.0, FOK, 0},
        {"LNGAMMA(2)", [] { return LNGAMMA(2); }, 0.0, FOK, 0},
        {"LNGAMMA(0)", [] { return LNGAMMA(0); }, MAXNUM, FSING, 0},
        {"LNGAMMA(-3)", [] { return LNGAMMA(-3); }, MAXNUM, FSING, 0},
        {"LNGAMMA(-2.5)", [] { return LNGAMMA(-2.5); }, std::log(4.0 / 3.0 * std::sqrt(PI) / 2.5), FOK, 1e-14},
        {"LNGAMMA(3e305)", [] { return LNGAMMA(3e305); }, MAXNUM, FOVERFLOW, 0},
        {"IBETA(2,3,0)", [] { return IBETA(2, 3, 0); }, 0.0, FOK, 0},
        {"IBETA(2,3,1)", [] { return IBETA(2, 3, 1); }, 1.0, FOK, 0},
        {"IBETA(0,3,0.5)", [] { return IBETA(0, 3, 0.5); }, 0.0, FDOMAIN, 0},
        {"IBETA(2,3,1.5)", [] { return IBETA(2, 3, 1.5); }, 1.0, FDOMAIN, 0},
        {"IBETA(1,1,0.3)", [] { return IBETA(1, 1, 0.3); }, 0.3, FOK, 1e-15},
        {"INVNORM(0.5)", [] { return INVNORM(0.5); }, 0.0, FOK, 0},
        {"INVNORM(0.975)", [] { return INVNORM(0.975); }, 1.959963984540054, FOK, 1e-14},
        // Outside (0, 1) the fallback has the sign of the tail.
        {"INVNORM(0)", [] { return INVNORM(0); }, -MAXNUM, FDOMAIN, 0},
        {"INVNORM(-1)", [] { return INVNORM(-1); }, -MAXNUM, FDOMAIN, 0},
        {"INVNORM(1)", [] { return INVNORM(1); }, MAXNUM, FDOMAIN, 0},
        {"INVBETA(2,3,0)", [] { return INVBETA(2, 3, 0); }, 0.0, FOK, 0},
        {"INVBETA(2,3,1)", [] { return INVBETA(2, 3, 1); }, 1.0, FOK, 0},
        {"INVSTUDENT(10,0.975)", [] { return INVSTUDENT(10, 0.975); }, 2.2281388519649385, FOK, 1e-10},
        {"INVSTUDENT(1,0.75)", [] { return INVSTUDENT(1, 0.75); }, 1.0, FOK, 1e-14},
        {"INVSTUDENT(7,0.5)", [] { return INVSTUDENT(7, 0.5); }, 0.0, FOK, 0},
        {"INVSTUDENT(0,0.9)", [] { return INVSTUDENT(0, 0.9); }, 0.0, FDOMAIN, 0},
        {"INVSTUDENT(5,0)", [] { return INVSTUDENT(5, 0); }, -MAXNUM, FOK, 0},
        {"INVSNEDECOR(3,20,0.95)", [] { return INVSNEDECOR(3, 20, 0.95); }, 3.0983912121407795, FOK, 1e-10},
        {"INVSNEDECOR(3,20,0)", [] { return INVSNEDECOR(3, 20, 0); }, 0.0, FOK, 0},
        {"INVSNEDECOR(0,5,0.5)", [] { return INVSNEDECOR(0, 5, 0.5); }, 0.0, FDOMAIN, 0},
        // The quantile at P = 1 is infinite: no division by zero.
        {"INVSNEDECOR(3,20,1)", [] { return INVSNEDECOR(3, 20, 1); }, MAXNUM, FDOMAIN, 0},
    };
    for (const Case& k : cases) {
        // Without the reset, a code left by the previous case could be taken for this one's.
        SETERRCODE(FOK);
        const double got = k.call();
        // Exact cases need their own branch: with a tolerance of 0, even a perfect result would
        // fail the strict "less than".
        if (k.tol == 0)
            EXPECT_EQ(got, k.expected) << k.name;
        else
            EXPECT_LT(RelErr(got, k.expected), k.tol) << k.name << " gave " << got;
        EXPECT_EQ(MATHERR(), k.code) << k.name;
    }
}

TEST(SpecialFunctions, GammaAndLogGammaAgainstScipy) {
    std::vector<std::vector<double>> args;
    // The negative arguments avoid the integers, where gamma has poles. 171.6 is still finite,
    // while the table above expects overflow at 171.7.
    for (double x : {1e-300, 1e-10, 0.01, 0.03125, 0.1, 0.5, 0.9, 1.5, 2.5, 3.7, 7.25, 12.9, 13.1, 20.0, 33.3,
                     50.5, 100.25, 150.0, 170.5, 171.6, -1e-10, -0.01, -0.5, -1.5, -2.9, -7.3, -12.6, -13.4,
                     -20.2, -33.7, -50.5, -100.25, -150.3, -170.6})
        args.push_back({x});
    const std::vector<double> gam = Reference("special.gamma(a)", args);
    const std::vector<double> lgam = Reference("special.gammaln(a)", args);
    ASSERT_EQ(gam.size(), args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const double x = args[i][0];
        EXPECT_LT(RelErr(GAMMA(x), gam[i]), 2e-14) << "GAMMA(" << x << ")";
        // Read here, the code belongs to GAMMA; the LNGAMMA call below may replace it.
        EXPECT_EQ(MATHERR(), FOK);
        // ln|Γ| near its zeros at 1 and 2 is small: judge it absolutely there.
        EXPECT_LT(std::fabs(LNGAMMA(x) - lgam[i]), 2e-14 * std::max(1.0, std::fabs(lgam[i]))) << "LNGAMMA(" << x << ")";
    }
    // Large and huge arguments of ln Γ, positive and negative, beyond 32-bit integer parts.
    args.clear();
    // The last value is -(2^52 - 0.5). From 2^52 on, doubles have no fractional part, so this is
    // the largest negative argument in size that is not an integer and hence not a pole.
    for (double x : {1e3, 1e6 + 0.5, 1e10, 1e11, 1e100, 2e305, -34.5, -1e3 - 0.25, -3e9 - 0.5, -1e12 - 0.75,
                     -4503599627370495.5})
        args.push_back({x});
    const std::vector<double> big = Reference("special.gammaln(a)", args);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const double x = args[i][0];
        EXPECT_LT(RelErr(LNGAMMA(x), big[i]), 1e-13) << "LNGAMMA(" << x << ")";
        EXPECT_EQ(MATHERR(), FOK) << x;
    }
}

TEST(SpecialFunctions, IncompleteBetaAgainstScipy) {
    // The grid has 7 * 5 * 8 = 280 rows, from strongly skewed to nearly symmetric shapes, with x
    // close to both ends.
    std::vector<std::vector<double>> args;
    for (double a : {0.1, 0.5, 1.0, 2.5, 10.0, 50.0, 300.0})
        for (double b : {0.2, 1.0, 3.0, 20.0, 150.0})
            for (double x : {1e-8, 0.001, 0.05, 0.3, 0.5, 0.8, 0.97, 0.999999}) args.push_back({a, b, x});
    const std::vector<double> ref = Reference("special.betainc(a, b, c)", args);
    ASSERT_EQ(ref.size(), args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const double got = IBETA(args[i][0], args[i][1], args[i][2]);
        if (ref[i] < 1e-300) continue;  // below the double range, both round to 0
        EXPECT_LT(RelErr(got, ref[i]), 1e-12)
            << "IBETA(" << args[i][0] << ", " << args[i][1] << ", " << args[i][2] << ") = " << got;
        // Symmetry: I_x(a, b) + I_(1-x)(b, a) = 1, where 1 - x is near enough to exact.
        if (ref[i] > 1e-3 && ref[i] < 1 - 1e-3 && args[i][2] >= 1e-3 && args[i][2] <= 0.999) {
            // The shape parameters swap places along with x and 1 - x. With a = b = 1 and x = 0.3
            // the sum is 0.3 + 0.7.
            EXPECT_NEAR(got + IBETA(args[i][1], args[i][0], 1 - args[i][2]), 1.0, 1e-13);
        }
    }
}

TEST(SpecialFunctions, ContinuedFractionOutOfPassesIsReported) {
    // Parameters this large need far more than 401 passes; the gamma functions called after
    // the fraction must not hide that.
    SETERRCODE(FOK);
    // By symmetry the true value is 0.5, but a fraction cut short need not reach it, so only the
    // code and finiteness are required.
    const double v = IBETA(1e8, 1e8, 0.5);
    EXPECT_EQ(MATHERR(), FPLOSS);
    EXPECT_TRUE(std::isfinite(v));
}

TEST(SpecialFunctions, NormalQuantileAgainstScipy) {
    std::vector<std::vector<double>> args;
    for (double p : {1e-300, 1e-100, 1e-20, 1e-8, 1e-3, 0.02, 0.1353352832366127, 0.2, 0.4, 0.5, 0.6, 0.86,
                     0.9, 0.975, 0.999, 1 - 1e-12})
        args.push_back({p});
    const std::vector<double> ref = Reference("special.ndtri(a)", args);
    // The bound is absolute while the quantile is below 1 in size, as at p = 0.5 where it is 0,
    // and relative further out in the tails.
    for (std::size_t i = 0; i < args.size(); ++i)
        EXPECT_LT(std::fabs(INVNORM(args[i][0]) - ref[i]), 1e-13 * std::max(1.0, std::fabs(ref[i])))
            << "INVNORM(" << args[i][0] << ")";
}

// Each result is judged twice: put back into IBETA it must return y, and it must agree with
// scipy's inverse. The first check is the tighter one, 1e-12 against 1e-10.
TEST(SpecialFunctions, InverseBetaReproducesTarget) {
    std::vector<std::vector<double>> args;
    for (double a : {0.5, 0.9, 2.0, 7.5, 50.0})
        for (double b : {0.5, 1.0, 3.0, 20.0, 50.0})
            for (double y : {0.001, 0.05, 0.3, 0.5, 0.77, 0.999}) args.push_back({a, b, y});
    const std::vector<double> ref = Reference("special.betaincinv(a, b, c)", args);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const double a = args[i][0], b = args[i][1], y = args[i][2];
        const double x = INVBETA(a, b, y);
        // This has to come before the IBETA call below, which may set the code anew.
        EXPECT_EQ(MATHERR(), FOK) << a << " " << b << " " << y;
        EXPECT_LT(RelErr(IBETA(a, b, x), y), 1e-12) << "INVBETA(" << a << ", " << b << ", " << y << ") = " << x;
        EXPECT_LT(RelErr(x, ref[i]), 1e-10) << "INVBETA(" << a << ", " << b << ", " << y << ")";
    }
    // Extreme shapes end, with a result in [0, 1].
    for (const auto& [a, b, y] : std::vector<std::tuple<double, double, double>>{
             {1e-3, 1e6, 0.5}, {1e6, 1e-3, 0.5}, {1e-5, 1e-5, 0.3}, {1e5, 1e5, 1e-9}, {0.01, 0.01, 0.999999}}) {
        const double x = INVBETA(a, b, y);
        // A NaN fails both comparisons, so this also rules out an undefined result.
        EXPECT_TRUE(x >= 0.0 && x <= 1.0) << a << " " << b << " " << y;
    }
}

// Quantiles of Student's t and Snedecor's F: scipy's distribution function inverted by a root
// finder to full precision (its own quantiles are less accurate in the tails).
const char* kInvert =
    "optimize.brentq((lambda x: D.cdf(x) - c) if c < 0.5 else (lambda x: D.sf(x) - (1 - c)),"
    " D.ppf(c) - 1e-6 * (1 + abs(D.ppf(c))), D.ppf(c) + 1e-6 * (1 + abs(D.ppf(c))), xtol=1e-300, rtol=1e-15)";

// The expression becomes a lambda applied to a frozen scipy distribution, which is bound to D. The
// root is sought within about 1e-6 of scipy's own quantile. From c = 0.5 up, the survival function
// is matched to 1 - c, because a distribution function close to 1 has lost the digits of the small
// upper tail.
TEST(SpecialFunctions, StudentAndSnedecorQuantilesAgainstScipy) {
    std::vector<std::vector<double>> args;
    // The probability must sit in the third column, since the inverting expression reads it as c;
    // the 0.0 just fills column b. p = 0.5 is left out because the quantile there is 0 and a
    // relative error would mean nothing.
    for (double nu : {1.0, 2.0, 5.0, 12.0, 30.0, 200.0})
        for (double p : {1e-6, 0.01, 0.2, 0.3, 0.45, 0.55, 0.8, 0.95, 0.999}) args.push_back({nu, 0.0, p});
    const std::vector<double> t = Reference(std::string("(lambda D: ") + kInvert + ")(stats.t(a))", args);
    ASSERT_EQ(t.size(), args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The rows carry doubles for Python, while the degrees of freedom are passed on as
        // integers.
        const int32_t nu = static_cast<int32_t>(args[i][0]);
        EXPECT_LT(RelErr(INVSTUDENT(nu, args[i][2]), t[i]), 1e-11) << "INVSTUDENT(" << nu << ", " << args[i][2] << ")";
    }
    // The rows are reused for F, so Student's must go first or the references would no longer line
    // up.
    args.clear();
    for (double nu1 : {1.0, 3.0, 10.0, 60.0})
        for (double nu2 : {2.0, 7.0, 20.0, 100.0})
            for (double p : {0.001, 0.1, 0.5, 0.9, 0.95, 0.999}) args.push_back({nu1, nu2, p});
    const std::vector<double> f = Reference(std::string("(lambda D: ") + kInvert + ")(stats.f(a, b))", args);
    ASSERT_EQ(f.size(), args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        // With NU1 = 1 and NU2 = 100, the absolute part of the bound below is 1e-15 * 100 = 1e-13.
        const int32_t nu1 = static_cast<int32_t>(args[i][0]), nu2 = static_cast<int32_t>(args[i][1]);
        // f = NU2·(1 − W)/(NU1·W) with W the inverse beta near 1 for small f: the difference
        // costs about one rounding of W, scaled by NU2/NU1.
        EXPECT_LT(std::fabs(INVSNEDECOR(nu1, nu2, args[i][2]) - f[i]), 1e-11 * f[i] + 1e-15 * nu2 / nu1)
            << "INVSNEDECOR(" << nu1 << ", " << nu2 << ", " << args[i][2] << ")";
    }
}

}  // namespace
}  // namespace qv
