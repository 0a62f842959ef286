#pragma once
// Where the viewer's controls go: pure functions of the window and monitor sizes and the
// layout state, applied by the window.
#include <cstdint>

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

}  // namespace qv
