/*
 * Computes the rectangles of the viewer window from sizes and viewport states alone, without
 * touching a window. viewerLayout works from left to right: the first block of four panels, the
 * centre column, then the second block from the column's right edge, so each step needs the one
 * before. The controls inside a panel and inside the column come from panelControls and
 * centreColumn, in coordinates of their own.
 */
#include "viewer/core/state/ViewerLayout.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace qv {

namespace {

int32_t truncated(double v) { return static_cast<int32_t>(std::trunc(v)); }

// ICONST / (PCONST / side) as the doubles give it; a side of 0 has no image.
int32_t imageSide(int32_t ICONST, int32_t PCONST, int32_t side) {
    if (side <= 0 || PCONST <= 0) return 0;
    // With ICONST 384 and PCONST 448, a side of 448 gives 384 and a side of 896 gives 384 / 0.5 =
    // 768.
    return truncated(static_cast<double>(ICONST) / (static_cast<double>(PCONST) / side));
}

}  // namespace

PanelControlsLayout panelControls(int32_t W, int32_t H, int32_t ICONST, int32_t PCONST, const PanelControlSizes& s) {
    PanelControlsLayout c;
    c.image.width = imageSide(ICONST, PCONST, W);
    c.image.height = imageSide(ICONST, PCONST, H);
    c.image.left = truncated((W - c.image.width) * 0.5);
    c.image.top = truncated((H - c.image.height) * 0.5);
    c.slider = {W - s.sliderWidth - 4, c.image.top, s.sliderWidth, c.image.height};
    c.orientButton = {0, 0, s.button, s.button};
    c.modeButton = {W - s.button, 0, s.button, s.button};
    c.funcButton = {0, H - s.button, s.button, s.button};
    c.dispButton = {W - s.button, H - s.button, s.button, s.button};
    c.lut = {c.funcButton.right(), c.funcButton.top + 4, s.lutWidth, s.lutHeight};
    // At W = 448 and the default sizes each track is 144 wide: the colour-table box ends at 128
    // and the tracks at 272 and 416, where the bottom-right button begins.
    const int32_t trackWidth = truncated((W - 160) * 144.0 / 288.0);
    c.opacity = {c.lut.right(), c.dispButton.top - 14, trackWidth, s.trackHeight};
    c.track = {c.opacity.right(), c.dispButton.top - 14, trackWidth, s.trackHeight};
    return c;
}

CentreColumnLayout centreColumn(int32_t H) {
    CentreColumnLayout c;
    const int32_t left = (kCentreColumnWidth - kCentreButtonWidth) / 2;
    const int32_t button = truncated(H * 80.0 / 896.0);
    c.layoutButton = {left, 8, kCentreButtonWidth, button};
    LayoutRect* previous = &c.layoutButton;
    // Each button hangs 8 below the previous one and copies its height, so the order of this list
    // is the order on screen.
    for (LayoutRect* r : {&c.syncButton, &c.refButton, &c.cursorButton, &c.filmButton}) {
        *r = {left, previous->bottom() + 8, kCentreButtonWidth, previous->height};
        previous = r;
    }
    c.logo = {left, c.filmButton.bottom() + 8, kCentreButtonWidth, kCentreLogoHeight};
    c.toolsButton = {left, c.logo.bottom(), kCentreButtonWidth, c.filmButton.height};
    c.closeButton = {left, H - c.filmButton.height - 8, kCentreButtonWidth, c.filmButton.height};
    const int32_t listTop = c.toolsButton.bottom() + 8;
    // At H = 896 the tools button ends at 608 and the close button starts at 808, so the list runs
    // from 616 to 800.
    c.seriesList = {left, listTop, kCentreButtonWidth, c.closeButton.top - listTop - 8};
    return c;
}

ViewerLayoutResult viewerLayout(const ViewerLayoutInput& in) {
    ViewerLayoutResult r;
    // A monitor size of 0 sets no limit.
    const int32_t FW = in.monitorWidth > 0 ? std::min(in.windowWidth, in.monitorWidth) : in.windowWidth;
    const int32_t FH = in.monitorHeight > 0 ? std::min(in.windowHeight, in.monitorHeight) : in.windowHeight;
    const int32_t A = FW - in.centreWidth;
    const float C1 = static_cast<float>(A) / static_cast<float>(std::max(in.W1RESIZEFACT, 1));
    const float C2 = static_cast<float>(A) / static_cast<float>(std::max(in.W2RESIZEFACT, 1));
    for (int k = 0; k < kViewports; ++k) r.shown[k] = in.VPSTATE[k] != 0;
    auto state = [&](int number) { return in.VPSTATE[number - 1]; };
    auto panel = [&](int number) -> LayoutRect& { return r.panels[number - 1]; };

    // One block of four: its panels' size, then each panel after the shown one before it.
    auto layBlock = [&](int first, float columnWidth, int32_t rows, int32_t blockLeft) {
        const int32_t w = truncated(columnWidth);
        const auto h = static_cast<int32_t>(std::nearbyint(static_cast<double>(FH) / std::max(rows, 1)));
        for (int i = 0; i < 4; ++i) {
            panel(first + i).width = w;
            panel(first + i).height = h;
        }
        LayoutRect& p1 = panel(first);
        LayoutRect& p2 = panel(first + 1);
        LayoutRect& p3 = panel(first + 2);
        LayoutRect& p4 = panel(first + 3);
        p1.left = blockLeft;
        p1.top = 0;
        // A hidden neighbour gives up its place: without panel 1, panel 2 moves to the block's
        // left edge and panel 3 to the top. Panel 4 looks at panel 3 for its left and at panel 2
        // for its top. Hidden panels still get a rectangle; the shown array tells them apart.
        p2.left = state(first) == 0 ? blockLeft : p1.right();
        p2.top = 0;
        p3.left = blockLeft;
        p3.top = state(first) == 0 ? 0 : p1.bottom();
        p4.left = state(first + 2) == 0 ? blockLeft : p3.right();
        p4.top = state(first + 1) == 0 ? 0 : p2.bottom();
        for (int i = 0; i < 4; ++i) {
            const LayoutRect& p = panel(first + i);
            r.inner[first - 1 + i] = panelControls(p.width, p.height, in.ICONST, in.PCONST, in.sizes);
        }
    };

    layBlock(1, C1, in.H1RESIZEFACT, 0);
    r.centre = {in.centreLeft, 0, in.centreWidth, FH};
    // The first shown panel in this order sets the column's left edge; with none shown, centreLeft
    // stays. In a window 1920 wide with the default factors and all panels shown, each is (1920 -
    // 96) / 4 = 456 wide, the column starts at 912 and screen 2 at 1008.
    for (int number : {2, 4, 1, 3})
        if (r.shown[number - 1]) {
            r.centre.left = panel(number).right();
            break;
        }
    r.column = centreColumn(FH);
    layBlock(5, C2, in.H2RESIZEFACT, r.centre.right());
    r.VELEMENTSIZE = truncated(A * (in.dualScreen ? 0.25 : 0.5));
    return r;
}

}  // namespace qv
