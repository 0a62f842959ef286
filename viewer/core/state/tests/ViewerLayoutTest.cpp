#include <gtest/gtest.h>

#include "viewer/core/state/ViewerLayout.h"

namespace qv {
namespace {

// The five layouts as their menu items set them, in a window of height 896 whose width the
// item gave it (a column of 448 per panel column and the centre column of 96).
TEST(ViewerLayout, TheFiveLayoutsAtTheDesignSize) {
    struct Case {
        const char* name;
        int32_t width, W1, H1, H2;
        std::array<int32_t, kViewports> states;
        bool dual;
        std::array<LayoutRect, kViewports> panels;
    };
    const LayoutRect full1{0, 0, 448, 896}, full2{448, 0, 448, 896};
    const LayoutRect q1{0, 0, 448, 448}, q2{448, 0, 448, 448}, q3{0, 448, 448, 448}, q4{448, 448, 448, 448};
    const LayoutRect q5{992, 0, 448, 448}, q6{1440, 0, 448, 448}, q7{992, 448, 448, 448}, q8{1440, 448, 448, 448};
    const Case cases[] = {
        {"2x2 - 2x2", 1888, 4, 2, 2, {1, 1, 1, 1, 1, 1, 1, 1}, true, {q1, q2, q3, q4, q5, q6, q7, q8}},
        {"2x1 - 2x2",
         1888, 4, 1, 2, {1, 1, 0, 0, 1, 1, 1, 1}, true,
         {full1, full2, {0, 896, 448, 896}, {0, 896, 448, 896}, q5, q6, q7, q8}},
        {"2x1 - 2x1",
         1888, 4, 1, 1, {1, 1, 0, 0, 1, 1, 0, 0}, true,
         {full1, full2, {0, 896, 448, 896}, {0, 896, 448, 896}, {992, 0, 448, 896}, {1440, 0, 448, 896},
          {992, 896, 448, 896}, {992, 896, 448, 896}}},
        // One screen: the window holds two columns; screen 2's hidden panels are a quarter wide.
        {"2x2",
         992, 2, 2, 2, {1, 1, 1, 1, 0, 0, 0, 0}, false,
         {q1, q2, q3, q4, {992, 0, 224, 448}, {992, 0, 224, 448}, {992, 0, 224, 448}, {992, 0, 224, 448}}},
        {"1x2",
         992, 2, 1, 2, {1, 1, 0, 0, 0, 0, 0, 0}, false,
         {full1, full2, {0, 896, 448, 896}, {0, 896, 448, 896}, {992, 0, 224, 448}, {992, 0, 224, 448},
          {992, 0, 224, 448}, {992, 0, 224, 448}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerLayoutInput in;
        in.windowWidth = c.width;
        in.windowHeight = 896;
        in.monitorWidth = 1888;
        in.monitorHeight = 896;
        in.W1RESIZEFACT = c.W1;
        in.W2RESIZEFACT = 4;
        in.H1RESIZEFACT = c.H1;
        in.H2RESIZEFACT = c.H2;
        in.VPSTATE = c.states;
        in.dualScreen = c.dual;
        const ViewerLayoutResult r = viewerLayout(in);
        for (int k = 0; k < kViewports; ++k) {
            SCOPED_TRACE(k + 1);
            EXPECT_EQ(r.panels[k], c.panels[k]);
            EXPECT_EQ(r.shown[k], c.states[k] != 0);
        }
        EXPECT_EQ(r.centre, (LayoutRect{896, 0, 96, 896}));
        EXPECT_EQ(r.VELEMENTSIZE, 448);
        // Every button of the centre column is 80 high at 896, eight apart from the top.
        EXPECT_EQ(r.column.layoutButton, (LayoutRect{8, 8, 80, 80}));
        EXPECT_EQ(r.column.filmButton, (LayoutRect{8, 360, 80, 80}));
        EXPECT_EQ(r.column.closeButton, (LayoutRect{8, 808, 80, 80}));

        // The inner controls of a square panel at the design size, and of a panel twice as high.
        const PanelControlsLayout& inner = r.inner[0];
        if (c.H1 == 2) {
            EXPECT_EQ(inner.image, (LayoutRect{32, 32, 384, 384}));
            EXPECT_EQ(inner.slider, (LayoutRect{420, 32, 24, 384}));
            EXPECT_EQ(inner.lut.left, 32);
            EXPECT_EQ(inner.lut.top, 420);
            EXPECT_EQ(inner.opacity, (LayoutRect{128, 402, 144, 24}));
            EXPECT_EQ(inner.track, (LayoutRect{272, 402, 144, 24}));
        } else {
            EXPECT_EQ(inner.image, (LayoutRect{32, 64, 384, 768}));
            EXPECT_EQ(inner.slider, (LayoutRect{420, 64, 24, 768}));
            EXPECT_EQ(inner.track, (LayoutRect{272, 850, 144, 24}));
        }
    }
}

// Enlarged viewports: one panel fills its block, the column follows the panel that is shown.
TEST(ViewerLayout, AnEnlargedViewportFillsItsBlock) {
    ViewerLayoutInput in;
    in.windowWidth = 1888;
    in.windowHeight = 896;
    in.W1RESIZEFACT = 2;
    in.H1RESIZEFACT = 1;
    in.VPSTATE = {0, 0, 2, 0, 1, 1, 1, 1};
    ViewerLayoutResult r = viewerLayout(in);
    EXPECT_EQ(r.panels[2], (LayoutRect{0, 0, 896, 896}));
    EXPECT_EQ(r.centre.left, 896);
    EXPECT_EQ(r.panels[4], (LayoutRect{992, 0, 448, 448}));

    // Viewport 1 alone on one screen takes the whole viewport area.
    in.windowWidth = 992;
    in.W1RESIZEFACT = 1;
    in.VPSTATE = {2, 0, 0, 0, 0, 0, 0, 0};
    in.dualScreen = false;
    r = viewerLayout(in);
    EXPECT_EQ(r.panels[0], (LayoutRect{0, 0, 896, 896}));
    EXPECT_EQ(r.centre.left, 896);
    EXPECT_EQ(r.VELEMENTSIZE, 448);
}

// A window larger than its monitor is laid out at the monitor's size; an odd height splits
// into rows rounded half to even.
TEST(ViewerLayout, TheMonitorBoundsTheWindowAndRowsRoundHalfToEven) {
    ViewerLayoutInput in;
    in.windowWidth = 1888;
    in.windowHeight = 896;
    in.monitorWidth = 1280;
    in.monitorHeight = 720;
    const ViewerLayoutResult r = viewerLayout(in);
    EXPECT_EQ(r.panels[0], (LayoutRect{0, 0, 296, 360}));
    EXPECT_EQ(r.panels[3], (LayoutRect{296, 360, 296, 360}));
    EXPECT_EQ(r.centre, (LayoutRect{592, 0, 96, 720}));
    EXPECT_EQ(r.panels[7], (LayoutRect{984, 360, 296, 360}));
    EXPECT_EQ(r.VELEMENTSIZE, 296);

    in.monitorHeight = 0;  // no monitor known: the window's own size
    in.windowHeight = 901;
    in.H1RESIZEFACT = 2;
    EXPECT_EQ(viewerLayout(in).panels[0].height, 450);  // 450.5 to even
    in.windowHeight = 903;
    EXPECT_EQ(viewerLayout(in).panels[0].height, 452);  // 451.5 to even
}

}  // namespace
}  // namespace qv
