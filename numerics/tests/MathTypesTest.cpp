/*
 * Checks how the numerics vectors and matrices are sized, cleared and shared, along with the
 * fixed-length string and the error code. Helpers build a zero-based vector from a list and copy
 * one back into a std::vector, so a whole result is compared at once. Resizing keeps old elements
 * and zeroes new ones unless auto-init is on. Auto-init and the error code outlast a single call,
 * so tests set them before relying on them.
 */
#include <gtest/gtest.h>

#include "numerics/MathTypes.h"

namespace qv {
namespace {

// A destructor does the reset, so a failed ASSERT, which returns from the test at once, still
// leaves auto-init off for later tests.
struct AutoInitReset {
    ~AutoInitReset() { SETAUTOINIT(false); }
};

TVector Vec(std::initializer_list<double> values) {
    TVector v;
    DIMVECTOR(v, static_cast<int32_t>(values.size()) - 1);
    int32_t i = 0;
    for (double x : values) v[i++] = x;
    return v;
}

std::vector<double> Values(const TVector& v) { return std::vector<double>(v.data(), v.data() + v.Length()); }

TEST(MathTypes, AllocatorBoundsAndKeptValues) {
    struct Case {
        int32_t ub;
        bool autoInit;
        std::vector<double> expected;
    };
    // The starting vector is {1, 2, 3}. An upper bound of 4 means five elements; -1 and 32768 lie
    // just outside the accepted range 0 to 32767 and leave an empty vector.
    const Case cases[] = {
        {4, false, {1, 2, 3, 0, 0}}, {4, true, {0, 0, 0, 0, 0}}, {1, false, {1, 2}},
        {2, false, {1, 2, 3}},       {-1, false, {}},            {32768, false, {}},
    };
    AutoInitReset reset;
    for (const Case& c : cases) {
        SETAUTOINIT(c.autoInit);
        SETERRCODE(-5);
        TVector v = Vec({1, 2, 3});
        DIMVECTOR(v, c.ub);
        EXPECT_EQ(Values(v), c.expected) << "Ub " << c.ub;
        EXPECT_EQ(MATHERR(), -5) << "allocators leave the code alone";
    }
    TVector big;
    DIMVECTOR(big, 32767);
    EXPECT_EQ(big.Length(), 32768);
    TVector one;
    DIMVECTOR(one, 0);
    ASSERT_EQ(one.Length(), 1);
    EXPECT_EQ(one[0], 0.0);
}

TEST(MathTypes, MatrixBoundsAreBothTested) {
    TMatrix a;
    DIMMATRIX(a, 2, 3);
    EXPECT_EQ(a.Length(), 3);
    EXPECT_EQ(a[2].Length(), 4);
    a[1][2] = 7.0;
    // Only the column bound is out of range here, yet the three rows already held go too.
    DIMMATRIX(a, 3, 40000);
    EXPECT_EQ(a.Length(), 0);
    DIMMATRIX(a, -1, 3);
    EXPECT_EQ(a.Length(), 0);
}

TEST(MathTypes, StringVectorsClearToEmptyStrings) {
    AutoInitReset reset;
    TStrVector s;
    DIMSTRVECTOR(s, 2);
    s[0] = "a";
    s[2] = "c";
    SETAUTOINIT(true);
    DIMSTRVECTOR(s, 3);
    for (int32_t i = 0; i <= 3; ++i) EXPECT_EQ(s[i], "");
}

// Handles share elements; resizing one gives it its own storage and leaves the others alone.
TEST(MathTypes, HandlesShareElementsUntilResized) {
    TVector a = Vec({1, 2, 3});
    TVector b = a;
    auto writeThroughConstHandle = [](const TVector& v) { v[1] = 20.0; };
    writeThroughConstHandle(b);
    EXPECT_EQ(a[1], 20.0);

    DIMVECTOR(b, 3);
    b[0] = 10.0;
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(Values(a), (std::vector<double>{1, 20, 3}));
    EXPECT_EQ(Values(b), (std::vector<double>{10, 20, 3, 0}));

    TMatrix m, n;
    DIMMATRIX(m, 1, 1);
    n = m;
    n[1][1] = 5.0;
    EXPECT_EQ(m[1][1], 5.0);
    DIMMATRIX(n, 1, 1);  // same size, but shared: n gets its own rows
    n[0][0] = 9.0;
    EXPECT_EQ(m[0][0], 0.0);
    EXPECT_EQ(n[1][1], 5.0);
}

TEST(MathTypes, Str30KeepsThirtyCharacters) {
    EXPECT_EQ(Str30("gamma variate").str(), "gamma variate");
    EXPECT_EQ(Str30(std::string(30, 'a') + "bcd").str(), std::string(30, 'a'));
}

TEST(MathTypes, DefaultValueStoresTheCode) {
    EXPECT_EQ(DEFAULTVAL(-3, 5.0), 5.0);
    EXPECT_EQ(MATHERR(), -3);
    SETERRCODE(0);
    EXPECT_EQ(MATHERR(), 0);
}

}  // namespace
}  // namespace qv
