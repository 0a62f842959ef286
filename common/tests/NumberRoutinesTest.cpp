/*
 * Checks the small numeric helpers with single values chosen at their edges: limits, ties, NaN,
 * the smallest integer and the number of significant digits. The sorting helpers change their
 * arguments in place, so the tests look at the variables after the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/NumberRoutines.h"

namespace qv {
namespace {

const float fnan = std::numeric_limits<float>::quiet_NaN();

TEST(NumberRoutines, Clamping) {
    EXPECT_EQ(BOUND(5, 1, 10), 5);
    EXPECT_EQ(BOUND(-5, 1, 10), 1);
    EXPECT_EQ(BOUND(50, 1, 10), 10);
    // With the limits the wrong way round the upper one wins: 3 becomes 5, not 10.
    EXPECT_EQ(BOUND(3, 10, 5), 5);
    EXPECT_EQ(BYTEBOUND(300), 255);
    EXPECT_EQ(BYTEBOUND(-5), 0);
    EXPECT_EQ(BYTEBOUND(17), 17);
    EXPECT_EQ(UNITBOUND(-0.5f), 0.0f);
    EXPECT_EQ(UNITBOUND(1.5f), 1.0f);
    EXPECT_EQ(UNITBOUND(0.25f), 0.25f);
    // NaN fails every comparison, so neither limit replaces it and it passes through.
    EXPECT_TRUE(std::isnan(UNITBOUND(fnan)));
}

TEST(NumberRoutines, OrderingAndTies) {
    EXPECT_EQ(FLOATMAXVAL(3, 1, 2), 3);
    EXPECT_EQ(FLOATMAXVAL(1, 3, 2), 3);
    EXPECT_EQ(FLOATMAXVAL(1, 2, 3), 3);
    EXPECT_EQ(FLOATMINVAL(1, 3, 2), 1);
    EXPECT_EQ(FLOATMINVAL(3, 2, 1), 1);
    // Ties go to the later argument: visible through the sign of zero.
    EXPECT_TRUE(std::signbit(FLOATMAXVAL(0.0f, 0.0f, -0.0f)));
    EXPECT_TRUE(std::signbit(FLOATMINVAL(0.0f, 0.0f, -0.0f)));
    int32_t a = 5, b = 2;
    SORTINT(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 5);
    float x = 2, y = 1;
    SORTSINGLE(x, y);
    EXPECT_EQ(x, 1);
    float n = fnan, m = 1;
    // A comparison with NaN is false, so no swap takes place and the NaN stays first.
    SORTSINGLE(n, m);
    EXPECT_TRUE(std::isnan(n));
    TCutout c;
    // Each axis is ordered on its own: axes 1 and 3 are swapped and axis 2 is already in order.
    c.LO[1] = 9, c.HI[1] = 1, c.LO[2] = 2, c.HI[2] = 3, c.LO[3] = 7, c.HI[3] = -7;
    SORTCUTOUT(c);
    EXPECT_EQ(c.LO[1], 1);
    EXPECT_EQ(c.HI[1], 9);
    EXPECT_EQ(c.LO[2], 2);
    EXPECT_EQ(c.LO[3], -7);
}

// The minus sign counts towards the padded length, so -7 at length 3 becomes -07, and a number
// longer than asked is not cut. INT32_MIN needs its own case because its positive counterpart does
// not fit 32 bits.
TEST(NumberRoutines, Texts) {
    struct Pad { int32_t v, len; const char* text; };
    for (const Pad& p : {Pad{7, 3, "007"}, Pad{1234, 3, "1234"}, Pad{-7, 3, "-07"}, Pad{0, 0, "0"}, Pad{-5, -1, "-5"},
                         Pad{INT32_MIN, 12, "-02147483648"}})
        EXPECT_EQ(PADSTR(p.v, p.len), p.text) << p.v;
    struct Real { double v; int32_t dec; const char* text; };
    // Only seven significant digits are kept and the other places are filled with zeros:
    // 1.23456789 at nine places gives 1.234568000. From eight digits before the point the text
    // switches to an exponent. A negative number that rounds to zero loses its sign.
    for (const Real& r : {Real{3.14159, 2, "3.14"}, Real{2.5, 0, "2"}, Real{-1.5, 3, "-1.500"},
                          Real{1.23456789, 9, "1.234568000"}, Real{1234567.4, 1, "1234567.0"},
                          Real{0.006, 2, "0.01"}, Real{0.004, 2, "0.00"}, Real{-0.004, 2, "0.00"},
                          Real{9.9999996, 2, "10.00"}, Real{12345678.9, 2, "1.234568e+07"}})
        EXPECT_EQ(REALTOSTR(r.v, r.dec), r.text) << r.v;
    // The logarithm of zero is defined as 0 here instead of minus infinity.
    EXPECT_EQ(LOG(0, 10), 0);
    EXPECT_FLOAT_EQ(LOG(1000, 10), 3);
    EXPECT_FLOAT_EQ(LOG(8, 2), 3);
    EXPECT_TRUE(SPECIALSINGLE(fnan));
    EXPECT_TRUE(SPECIALSINGLE(-std::numeric_limits<float>::infinity()));
    // The largest finite float must not count as special; only infinities and NaN do.
    EXPECT_FALSE(SPECIALSINGLE(std::numeric_limits<float>::max()));
    EXPECT_TRUE(SPECIALDOUBLE(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(SPECIALDOUBLE(0.0));
    EXPECT_EQ(BOOL2CHAR(true), '1');
    EXPECT_EQ(BOOL2CHAR(false), '0');
    EXPECT_TRUE(CHAR2BOOL('1'));
    EXPECT_FALSE(CHAR2BOOL('T'));
}

}  // namespace
}  // namespace qv
