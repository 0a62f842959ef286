#pragma once
// Where the viewer's controls go: pure functions of the window and monitor sizes and the
// layout state, applied by the window.
#include <array>
#include <cstdint>

#include "viewer/core/state/ViewerState.h"

namespace qv {

struct LayoutRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t right() const { return left + width; }
    int32_t bottom() const { return top + height; }
    friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

// Sizes of a panel's controls that the layout keeps as they are.
struct PanelControlSizes {
    int32_t button = 32;        // the four corner buttons, square
    int32_t sliderWidth = 24;
    int32_t lutWidth = 96;
    int32_t lutHeight = 24;
    int32_t trackHeight = 24;
};

// The controls inside a viewport panel, relative to the panel.
struct PanelControlsLayout {
    LayoutRect image, slider, orientButton, modeButton, funcButton, dispButton, lut, opacity, track;
};

// The controls of a panel of width W and height H: the image is ICONST / (PCONST / side) on
// each side, centred; the slider right of it; a button in each corner; the colour-table box
// right of the bottom-left button; the two trackbars after it, above the bottom edge.
PanelControlsLayout panelControls(int32_t W, int32_t H, int32_t ICONST, int32_t PCONST,
                                  const PanelControlSizes& sizes = {});

// The centre column's controls, relative to the column, top to bottom.
struct CentreColumnLayout {
    LayoutRect layoutButton, syncButton, refButton, cursorButton, filmButton, logo, toolsButton, seriesList,
        closeButton;
};

inline constexpr int32_t kCentreColumnWidth = 96;
inline constexpr int32_t kCentreButtonWidth = 80;
inline constexpr int32_t kCentreLogoHeight = 80;

// The column of height H: the buttons scale with it (80 high at 896), the logo keeps its
// height, the close button sits at the foot and the series list takes what is left.
CentreColumnLayout centreColumn(int32_t H);

// What the whole window's layout is computed from.
struct ViewerLayoutInput {
    int32_t windowWidth = 0, windowHeight = 0;
    // The monitor that shows the window; a larger window is laid out at its size.
    int32_t monitorWidth = 0, monitorHeight = 0;
    int32_t centreWidth = kCentreColumnWidth;
    // Where the centre column stays when no panel of screen 1 is shown.
    int32_t centreLeft = 0;
    int32_t W1RESIZEFACT = 4, W2RESIZEFACT = 4, H1RESIZEFACT = 2, H2RESIZEFACT = 2;
    // VP1STATE .. VP8STATE: 0 hidden, 1 shown, 2 enlarged.
    std::array<int32_t, kViewports> VPSTATE{1, 1, 1, 1, 1, 1, 1, 1};
    // One of the dual-screen layouts is chosen.
    bool dualScreen = true;
    int32_t ICONST = 384, PCONST = 448;
    PanelControlSizes sizes;
};

struct ViewerLayoutResult {
    std::array<LayoutRect, kViewports> panels{};
    std::array<bool, kViewports> shown{};
    std::array<PanelControlsLayout, kViewports> inner{};
    LayoutRect centre;
    CentreColumnLayout column;
    int32_t VELEMENTSIZE = 0;
};

// Every panel, its controls and the centre column: screen 1 (viewports 1..4) left of the
// column, screen 2 (5..8) right of it. A panel is the viewport area's width divided by its
// screen's width factor (in single precision, truncated) wide and the window's height divided
// by its row count (rounded half to even) high; a shown panel follows the shown one before it.
ViewerLayoutResult viewerLayout(const ViewerLayoutInput& in);

}  // namespace qv
