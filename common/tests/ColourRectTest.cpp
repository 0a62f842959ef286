/*
 * Checks colours and unit rectangles and their conversion to and from text. Colour text is four
 * numbers from 0 to 255, and rectangle text holds the edges in the order L, T, R, B on the same
 * byte scale. Parsers return false on text with too few numbers and then leave the caller's value
 * as it was.
 */
#include <gtest/gtest.h>

#include <limits>

#include "common/ColourRect.h"

namespace qv {
namespace {

TEST(ColourRect, ColourTextRoundTrip) {
    struct Case { const char* text; bool ok; glRGBaQUAD colour; };
    // A value that no accepted case gives, so a rejected text that still wrote part of the colour
    // would show.
    const glRGBaQUAD before{9, 9, 9, 9};
    const Case cases[] = {
        {"255|0|0|255", true, {255, 0, 0, 255}},
        {"255, 0, 0, 255", true, {255, 0, 0, 255}},
        {"300|-5|7|8|99", true, {255, 5, 7, 8}},  // "-" only separates; a fifth run is ignored
        {"1|2|3", false, before},                  // too short
        {"1|2|3|||", false, before},               // three runs only
        {"1|2|3|99999999999", false, before},      // a run beyond 32 bits
    };
    for (const Case& c : cases) {
        glRGBaQUAD q = before;
        EXPECT_EQ(STRTORGBA(c.text, q), c.ok) << c.text;
        EXPECT_EQ(q, c.colour) << c.text;
    }
    EXPECT_EQ(RGBATOSTR(RGBA(255, 128, 0, 7)), "255|128|0|7");
    glRGBaQUAD q{};
    EXPECT_TRUE(STRTORGBA(RGBATOSTR(RGBA(1, 22, 133, 244)), q));
    EXPECT_EQ(q, RGBA(1, 22, 133, 244));
}

TEST(ColourRect, SensibleRectangles) {
    struct Case { TUnitRect in, out; };
    // Edges in the wrong order are swapped and values outside 0 to 1 are clamped. Where two edges
    // coincide one of them moves: L = R = 0.5 gives L 0.4, but at 0.05 R moves up to 0.1.
    const Case cases[] = {
        {{0.05f, 0.9f, 0.05f, 0.1f}, {0.05f, 0.9f, 0.1f, 0.1f}},
        {{0.5f, 0.9f, 0.5f, 0.1f}, {0.4f, 0.9f, 0.5f, 0.1f}},
        {{0.1f, 0.2f, 0.9f, 0.7f}, {0.1f, 0.7f, 0.9f, 0.2f}},
        {{0.9f, 0.3f, 0.2f, 0.3f}, {0.2f, 0.3f, 0.9f, 0.2f}},
        {{-1.0f, 2.0f, 3.0f, -4.0f}, {0.0f, 1.0f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        TUnitRect r = c.in;
        SENSIBLEUNITRECT(r);
        EXPECT_FLOAT_EQ(r.L, c.out.L);
        EXPECT_FLOAT_EQ(r.T, c.out.T);
        EXPECT_FLOAT_EQ(r.R, c.out.R);
        EXPECT_FLOAT_EQ(r.B, c.out.B);
    }
}

TEST(ColourRect, RectangleText) {
    EXPECT_EQ(UNITTOBYTESTR(0.5f), "128");  // 127.5 rounds half to even
    EXPECT_EQ(UNITTOBYTESTR(2.0f), "255");
    EXPECT_EQ(UNITTOBYTESTR(-1.0f), "0");
    EXPECT_EQ(UNITTOBYTESTR(std::numeric_limits<float>::quiet_NaN()), "0");
    // 0.2 * 255 is 51, and 1.5 is clamped to 1 before it becomes 255.
    EXPECT_EQ(UNITRECTTOSTR(CREATEUNITRECT(0, 1, 0.2f, 1.5f)), "0|255|51|255");
    TUnitRect r{0.3f, 0.3f, 0.3f, 0.3f};
    EXPECT_TRUE(STRTOUNITRECT("0|255|51|255", r));
    EXPECT_FLOAT_EQ(r.L, 0);
    EXPECT_FLOAT_EQ(r.T, 1);
    EXPECT_FLOAT_EQ(r.R, 0.2f);
    EXPECT_FLOAT_EQ(r.B, 1);
    TUnitRect keep{0.3f, 0.4f, 0.5f, 0.6f};
    EXPECT_FALSE(STRTOUNITRECT("1|2", keep));
    EXPECT_FLOAT_EQ(keep.T, 0.4f);
}

}  // namespace
}  // namespace qv
