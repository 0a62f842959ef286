/*
 * Checks the guarded elementary functions by value and by the code they leave in MATHERR, mostly
 * at the edges: overflow, underflow, singular points and arguments outside the domain. The main
 * test is a table of calls, run with a marker in the error code so that an untouched code is
 * visible. The rest covers the reduction of angles to one turn around zero and the way minimum,
 * maximum and sign functions treat zero and NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numerics/ElementaryFunctions.h"

namespace qv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// f is a plain function pointer, so the lambdas in the table cannot capture anything. The expected
// value is compared with ==, so an entry belongs here just when its result is exact.
struct Case {
    const char* name;
    double (*f)();
    double expected;
    int32_t code;
};

// The guarded functions: value and code, with the code set to a marker before each call so
// that functions which must not clear it can be told apart.
TEST(ElementaryFunctions, GuardedValuesAndCodes) {
    // Entries with code 99 leave the earlier code alone. INTPOWER does so even when 10^-400
    // vanishes to 0, while its overflow is reported. The INT_MIN rows matter because negating that
    // exponent does not fit in int32_t. ARCTAN2(-0.0, -1) gives +PI, where std::atan2 would give
    // -PI.
    const Case cases[] = {
        {"EXPO(0)", [] { return EXPO(0); }, 1.0, FOK},
        {"EXPO(709.8)", [] { return EXPO(709.8); }, MAXNUM, FOVERFLOW},
        {"EXPO(-708.4)", [] { return EXPO(-708.4); }, 0.0, FUNDERFLOW},
        {"EXP2(1100)", [] { return EXP2(1100); }, MAXNUM, FOVERFLOW},
        {"EXP2(10)", [] { return EXP2(10); }, 1024.0, FOK},
        {"EXP10(-400)", [] { return EXP10(-400); }, 0.0, FUNDERFLOW},
        {"LOG(0)", [] { return LOG(0); }, -MAXNUM, FSING},
        {"LOG(-1)", [] { return LOG(-1); }, -MAXNUM, FDOMAIN},
        {"LOG10(1000)", [] { return LOG10(1000); }, 3.0, FOK},
        {"LOG2(8)", [] { return LOG2(8); }, 3.0, FOK},
        {"LOGA(8,2)", [] { return LOGA(8, 2); }, 3.0, FOK},
        {"LOGA(8,1)", [] { return LOGA(8, 1); }, MAXNUM, FSING},
        {"LOGA(0.5,1)", [] { return LOGA(0.5, 1); }, -MAXNUM, FSING},
        {"LOGA(0,2)", [] { return LOGA(0, 2); }, -MAXNUM, FSING},
        {"POWER(0,0)", [] { return POWER(0, 0); }, 1.0, 99},
        {"POWER(0,3)", [] { return POWER(0, 3); }, 0.0, 99},
        {"POWER(0,-1)", [] { return POWER(0, -1); }, MAXNUM, FSING},
        {"POWER(-2,3)", [] { return POWER(-2, 3); }, -8.0, 99},
        {"POWER(-8,1/3)", [] { return POWER(-8, 1.0 / 3.0); }, 0.0, FDOMAIN},
        {"POWER(10,400.5)", [] { return POWER(10, 400.5); }, MAXNUM, FOVERFLOW},
        {"POWER(10,-400.5)", [] { return POWER(10, -400.5); }, 0.0, FUNDERFLOW},
        {"INTPOWER(10,-400)", [] { return INTPOWER(10, -400); }, 0.0, 99},
        {"INTPOWER(0.1,-400)", [] { return INTPOWER(0.1, -400); }, MAXNUM, FOVERFLOW},
        {"INTPOWER(-2,-2)", [] { return INTPOWER(-2, -2); }, 0.25, 99},
        {"INTPOWER(1,INT_MIN)", [] { return INTPOWER(1, std::numeric_limits<int32_t>::min()); }, 1.0, 99},
        {"INTPOWER(-1,INT_MIN)", [] { return INTPOWER(-1, std::numeric_limits<int32_t>::min()); }, 1.0, 99},
        {"INTPOWER(2,INT_MIN)", [] { return INTPOWER(2, std::numeric_limits<int32_t>::min()); }, 0.0, 99},
        {"TAN(0)", [] { return TAN(0); }, 0.0, FOK},
        {"ARCSIN(1.0000001)", [] { return ARCSIN(1.0000001); }, 0.0, FDOMAIN},
        {"ARCSIN(-1)", [] { return ARCSIN(-1); }, -PIDIV2, FOK},
        {"ARCCOS(-1)", [] { return ARCCOS(-1); }, PI, FOK},
        {"ARCCOS(2)", [] { return ARCCOS(2); }, 0.0, FDOMAIN},
        {"ARCTAN2(0,-1)", [] { return ARCTAN2(0, -1); }, PI, FOK},
        {"ARCTAN2(-1,0)", [] { return ARCTAN2(-1, 0); }, -PIDIV2, FOK},
        {"ARCTAN2(0,0)", [] { return ARCTAN2(0, 0); }, 0.0, FOK},
        {"ARCTAN2(-0.0,-1)", [] { return ARCTAN2(-0.0, -1); }, PI, FOK},
        {"PYTHAG(0,0)", [] { return PYTHAG(0, 0); }, 0.0, FOK},
        {"FIXANGLE(-pi)", [] { return FIXANGLE(-PI); }, -PI, FOK},
        {"FIXANGLE(pi)", [] { return FIXANGLE(PI); }, PI, FOK},
    };
    for (const Case& c : cases) {
        SETERRCODE(99);
        // The value is taken first, since MATHERR describes the call just made.
        const double v = c.f();
        EXPECT_EQ(v, c.expected) << c.name;
        EXPECT_EQ(MATHERR(), c.code) << c.name;
    }
    // The largest double is about e^709.78, so this argument still fits while 709.8 in the table
    // overflows.
    EXPECT_TRUE(std::isfinite(EXPO(709.78)));
    // Squaring 3e200 would overflow, so the result has to be found by scaling and not as the root
    // of a plain sum of squares.
    EXPECT_DOUBLE_EQ(PYTHAG(3e200, 4e200), 5e200);
    EXPECT_NEAR(POWER(2, 0.5), std::sqrt(2.0), 2.3e-16);
    EXPECT_DOUBLE_EQ(FIXANGLE(7), 7 - TWOPI);
    EXPECT_DOUBLE_EQ(FIXANGLE(-7), TWOPI - 7);
}

// Huge and infinite angles come back promptly and inside [-pi, pi].
TEST(ElementaryFunctions, FixAngleEndsForAnyArgument) {
    // At 1e17 neighbouring doubles lie 16 apart, so subtracting 2π rounds back to the same number,
    // and a loop of such steps would never end.
    for (double theta : {1e300, -1e300, 1e17, 12345.678, kInf, -kInf}) {
        const double r = FIXANGLE(theta);
        EXPECT_TRUE(r >= -PI && r <= PI) << theta;
    }
    EXPECT_NEAR(FIXANGLE(12345.678), std::remainder(12345.678, TWOPI), 1e-11);
    EXPECT_EQ(MATHERR(), FOK);
    // An infinite angle has no remainder: the result still lies in range, as the loop above shows,
    // but the code is FDOMAIN.
    FIXANGLE(kInf);
    EXPECT_EQ(MATHERR(), FDOMAIN);
}

TEST(ElementaryFunctions, MinMaxAndSigns) {
    // With a NaN the second argument wins, as in x < y ? x : y where the comparison is false.
    // Swapping the arguments therefore changes the result.
    EXPECT_TRUE(std::isnan(FMIN(1, kNaN)));
    EXPECT_TRUE(std::isnan(FMAX(1, kNaN)));
    EXPECT_EQ(FMIN(kNaN, 1), 1.0);
    EXPECT_EQ(FMAX(kNaN, 1), 1.0);
    // SGN has no zero result and counts 0 as positive; SGN0 is the one that returns 0. NaN ends in
    // the negative branch of both.
    EXPECT_EQ(SGN(0), 1);
    EXPECT_EQ(SGN(kNaN), -1);
    EXPECT_EQ(SGN0(0), 0);
    EXPECT_EQ(SGN0(kNaN), -1);
    // Takes the size of the first argument and the sign of the second. A second argument of -0.0
    // counts as positive, unlike in std::copysign.
    EXPECT_EQ(DSGN(-3, 0), 3);
    EXPECT_EQ(DSGN(-3, -0.0), 3);
    EXPECT_EQ(DSGN(3, -2), -3);
    EXPECT_EQ(IMIN(-2, 5), -2);
    EXPECT_EQ(IMAX(-2, 5), 5);
    double a = 1, b = 2;
    FSWAP(a, b);
    EXPECT_EQ(a, 2);
    int32_t i = 1, j = 2;
    ISWAP(i, j);
    EXPECT_EQ(i, 2);
}

}  // namespace
}  // namespace qv
