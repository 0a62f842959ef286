/*
 * Checks how slice values become pixels, from the single value up to the finished picture: first
 * the grey window, then the colour tables, then a whole plane laid on its canvas, and last the box
 * lines drawn over a canvas. Expected colours are written out as numbers, so a change in rounding
 * or in the threshold rule shows up here. The tests share no state and can run in any order.
 */
#include "viewer/render/SliceColouring.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

constexpr SliceOrientation kTRA = SliceOrientation::Transversal;

TEST(SliceColouringTest, GreyWindow) {
    struct Case { int v, C, W, low; int grey; };
    // The grey is trunc(((v - C) / W + 0.5) * 255), held to 0..255: 101 in 40/400 gives 0.6525 *
    // 255 = 166. A value equal to low is already black, a negative width inverts the ramp, and a
    // zero width gives black.
    const Case cases[] = {{40, 40, 400, -99999, 127},  {240, 40, 400, -99999, 255}, {-160, 40, 400, -99999, 0},
                          {1000, 40, 400, -99999, 255}, {-5000, 40, 400, -99999, 0}, {100, 40, 400, 100, 0},
                          {101, 40, 400, 100, 166},    {240, 40, -400, -99999, 0},  {-160, 40, -400, -99999, 255},
                          {500, 40, 0, -99999, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(windowGrey(c.v, c.C, c.W, c.low), c.grey) << c.v << " in " << c.C << "/" << c.W;
}

TEST(SliceColouringTest, ColourTableFractionAndFlatPlane) {
    uint8_t r, g, b;
    // Default window 250/500: the ramp runs over 0..0.5 of the table.
    tableColour(100, 0, 100, 250, 500, -99999, "Red", r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{254, 0, 0}));
    tableColour(0, 0, 100, 250, 500, -99999, "Rainbow", r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{97, 0, 97}));
    // A flat plane takes the table's first colour instead of 0/0.
    tableColour(7, 7, 7, 250, 500, -99999, "Rainbow", r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{97, 0, 97}));
    // Rainbow gets a zero width and the unknown name a valid one, so each reaches black by its own
    // cause.
    for (const char* lut : {"Rainbow", "Nonsense"}) {
        tableColour(50, 0, 100, 250, lut == std::string("Rainbow") ? 0 : 500, -99999, lut, r, g, b);
        EXPECT_EQ(r + g + b, 0) << lut;
    }
    tableColour(50, 0, 100, 250, 500, 50, "Red", r, g, b);
    EXPECT_EQ(r + g + b, 0);
}

TEST(SliceColouringTest, CanvasPlacesTheBufferBetweenBlackMargins) {
    PlaneBuffer plane;
    plane.rows = 40;
    plane.columns = 256;
    plane.values.assign(40 * 256, 0);
    for (int c = 0; c < 256; ++c) plane.values[c] = 1000;  // first row white
    plane.values[39 * 256 + 3] = 1000;
    plane.VVMIN = 0;
    plane.VVMAX = 1000;
    // An odd margin of 11 splits into 5 rows above and 6 below, so buffer row 39 lands on canvas
    // row 44.
    const auto canvas = colourPlane(plane, {0, 11}, 40, 400, -99999, "GrayScale");
    ASSERT_EQ(canvas.width(), 256);
    ASSERT_EQ(canvas.height(), 51);
    EXPECT_EQ(canvas.pixel(0, 4), qRgba(0, 0, 0, 255));
    EXPECT_EQ(canvas.pixel(0, 5), qRgba(255, 255, 255, 255));
    EXPECT_EQ(canvas.pixel(1, 6), qRgba(102, 102, 102, 255));  // 0 in 40/400
    EXPECT_EQ(canvas.pixel(3, 44), qRgba(255, 255, 255, 255));
    EXPECT_EQ(canvas.pixel(3, 45), qRgba(0, 0, 0, 255));

    const auto wide = colourPlane(plane, {5, 0}, 40, 400, -99999, "GrayScale");
    EXPECT_EQ(wide.size(), QSize(261, 40));
    EXPECT_EQ(wide.pixel(1, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(wide.pixel(2, 0), qRgba(255, 255, 255, 255));
}

TEST(SliceColouringTest, StrippingBoxLinesAtTheirPercentages) {
    QImage canvas(512, 512, QImage::Format_ARGB32);
    canvas.fill(QColor(0, 0, 0, 255));
    SlotGeometry slot{512, 512, 10, 1, 1, 1, 0, kTRA};
    drawStrippingBox(canvas, ViewportOrientation::Transversal, {10, 90, 50, 50, 0, 100}, slot, 1, {});
    // Across runs 51.2 .. 460.8: the line sits on pixel 50/51 and 460, not elsewhere.
    auto blue = [&](int x, int y) { return qBlue(canvas.pixel(x, y)) > 0; };
    EXPECT_TRUE(blue(51, 256));
    EXPECT_TRUE(blue(460, 256));
    EXPECT_FALSE(blue(100, 100));
    EXPECT_FALSE(blue(48, 256));
    EXPECT_FALSE(blue(463, 256));
    // The lambda would accept white too; no red shows the line is really blue.
    EXPECT_EQ(qRed(canvas.pixel(51, 256)), 0);
}

}  // namespace
}  // namespace qv
