/*
 * Checks number formatting, padding and trimming, and the splitting of text into fields. SETFORMAT
 * stores settings that later FLOATSTR, INTSTR and COMPSTR calls use, so the order of these calls
 * matters and the format test restores the settings when it ends. The remaining routines are
 * tested through their arguments alone.
 */
#include <gtest/gtest.h>

#include "numerics/TextFormat.h"

namespace qv {
namespace {

// Restoring in the destructor also covers a test that returns early, so changed settings do not
// leak into the next one.
struct DefaultFormat {
    ~DefaultFormat() { SETFORMAT(10, 4, false, false); }
};

TEST(TextFormat, NumberFormats) {
    DefaultFormat reset;
    struct Case {
        int32_t length, decimals;
        bool floatPoint, keepZeros;
        double x;
        const char* expected;
    };
    // Removing zeros shortens the field instead of padding it again: 1.5 fills ten places as "
    // 1.5000" and becomes the seven characters "    1.5". A number too long for the length is
    // written in full.
    const Case cases[] = {
        {10, 4, false, false, 1.5, "    1.5"},
        {10, 4, false, false, -2, "   -2"},
        {10, 4, false, false, 0.00004, "    0"},
        {10, 4, false, false, 123456789012.5, "123456789012.5"},
        {10, 4, true, false, 1234.5, "  1.2E+003"},
        {10, 4, true, false, 1000, "  1E+003"},
        {10, 4, true, false, -0.000123456, " -1.2E-004"},
        {13, 4, true, true, 1234.5, "  1.2345E+003"},
        {13, 4, true, true, -0.000123456, " -1.2346E-004"},
        {10, 4, false, true, 1.5, "    1.5000"},
        {4, 0, false, true, 7.0, "   7"},
    };
    for (const Case& c : cases) {
        SETFORMAT(c.length, c.decimals, c.floatPoint, c.keepZeros);
        EXPECT_EQ(FLOATSTR(c.x), c.expected) << c.x;
    }
    SETFORMAT(10, 4, false, false);
    EXPECT_EQ(INTSTR(42), "   42");
    // The sign of the imaginary part becomes the operator, and its magnitude follows in a field of
    // its own.
    EXPECT_EQ(COMPSTR(Complex{1.5, -2}), "    1.5 -     2 * i");
    EXPECT_EQ(COMPSTR(Complex{1.5, 2}), "    1.5 +     2 * i");
    SETFORMAT(0, 25, true, true);  // width and decimals out of range: only the switches change
    EXPECT_EQ(FLOATSTR(1000), "  1.0E+003");
    EXPECT_EQ(INTSTR(42), "   42");
}

TEST(TextFormat, ScientificFieldWidths) {
    EXPECT_EQ(ScientificField(1234.5, 12), " 1.2345E+003");
    EXPECT_EQ(ScientificField(-0.000123456, 12), "-1.2346E-004");
    // The width gives way to the number: at least one decimal is kept, so asking for 4 yields 9
    // characters. At 30 the decimals stop at 16 and seven blanks fill the rest.
    EXPECT_EQ(ScientificField(5, 4), " 5.0E+000");
    EXPECT_EQ(ScientificField(1, 24).size(), 24u);
    EXPECT_EQ(ScientificField(1, 30), "       1.0000000000000000E+000");
}

TEST(TextFormat, RemoveZeros) {
    // Only zeros ending the decimals go, along with a point left bare; "100" has no point and
    // keeps its zeros, and an exponent is preserved.
    const std::pair<const char*, const char*> cases[] = {
        {"1.05000", "1.05"}, {"2.000", "2"}, {"1.500e-02", "1.5e-02"}, {"100", "100"},
        {"0.000", "0"},      {"E.5", "E.5"}, {".", ""},                {"  1.0E+003", "  1E+003"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(REMZERO(in), out) << in;
}

TEST(TextFormat, TrimFillReplace) {
    EXPECT_EQ(RTRIM("ab   "), "ab");
    EXPECT_EQ(LTRIM("   "), "");
    EXPECT_EQ(TRIM("  a b  "), "a b");
    // Half of the five spare places, rounded down to 2, goes in front, and nothing is added
    // behind.
    EXPECT_EQ(CFILL("ab", 7), "  ab");
    EXPECT_EQ(LFILL("ab", 4), "  ab");
    EXPECT_EQ(RFILL("ab", 4), "ab  ");
    EXPECT_EQ(RFILL("abcdef", 4), "abcdef");
    EXPECT_EQ(STRCHAR(3, '*'), "***");
    EXPECT_EQ(STRCHAR(0, '*'), "");
    EXPECT_EQ(REPLACE("a,b,c", ',', ';'), "a;b;c");
    EXPECT_EQ(REPLACE("a,b,c", ',', ','), "a,b,c");
}

TEST(TextFormat, ExtractAndParse) {
    int32_t index = 1;
    // The index counts from 1 and moves past the separator: "x" is at 1, ";" at 2, so the next
    // field starts at 3.
    EXPECT_EQ(EXTRACT("x;y", index, ';'), "x");
    EXPECT_EQ(index, 3);

    struct Case {
        std::string text;
        std::vector<std::string> fields;
    };
    // Blanks after a separator are dropped but those before it stay. A trailing separator adds no
    // empty field, while empty text still counts as one.
    const Case cases[] = {
        {"a, b,,c", {"a", "b", "", "c"}},
        {"", {""}},
        {"a,b,", {"a", "b"}},
        {"a ,  b", {"a ", "b"}},
    };
    for (const Case& c : cases) {
        TStrVector field;  // too short on purpose: the routine grows it
        int32_t n = -1;
        PARSE(c.text, ',', field, n);
        ASSERT_EQ(n, static_cast<int32_t>(c.fields.size())) << c.text;
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(field[i], c.fields[i]) << c.text;
    }
}

}  // namespace
}  // namespace qv
