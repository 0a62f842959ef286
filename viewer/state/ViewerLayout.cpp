/*
 * Turns a panel or column size into control rectangles, using integer arithmetic with fractions
 * cut towards zero. Each function fills its result in dependency order, since later rectangles are
 * placed from the edges of earlier ones. Nothing is kept between calls, so equal arguments give
 * equal layouts.
 */
#include "viewer/state/ViewerLayout.h"

#include <cmath>
#include <initializer_list>

namespace qv {

namespace {

int32_t truncated(double v) { return static_cast<int32_t>(std::trunc(v)); }

// ICONST / (PCONST / side) as the doubles give it; a side of 0 has no image.
int32_t imageSide(int32_t ICONST, int32_t PCONST, int32_t side) {
    if (side <= 0 || PCONST <= 0) return 0;
    // Dividing in this order fixes the rounding before the cut; an algebraically equal form could
    // differ by a pixel.
    return truncated(static_cast<double>(ICONST) / (static_cast<double>(PCONST) / side));
}

}  // namespace

PanelControlsLayout panelControls(int32_t W, int32_t H, int32_t ICONST, int32_t PCONST, const PanelControlSizes& s) {
    PanelControlsLayout c;
    c.image.width = imageSide(ICONST, PCONST, W);
    c.image.height = imageSide(ICONST, PCONST, H);
    c.image.left = truncated((W - c.image.width) * 0.5);
    c.image.top = truncated((H - c.image.height) * 0.5);
    // Anchored to the panel's right edge, but takes its vertical extent from the image, which must
    // be set first.
    c.slider = {W - s.sliderWidth - 4, c.image.top, s.sliderWidth, c.image.height};
    c.orientButton = {0, 0, s.button, s.button};
    c.modeButton = {W - s.button, 0, s.button, s.button};
    c.funcButton = {0, H - s.button, s.button, s.button};
    c.dispButton = {W - s.button, H - s.button, s.button, s.button};
    c.lut = {c.funcButton.right(), c.funcButton.top + 4, s.lutWidth, s.lutHeight};
    // With the default sizes the two tracks fill the gap between the table box and the right
    // button: W = 768 gives 304 each, spanning 128 to 736.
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
    for (LayoutRect* r : {&c.syncButton, &c.refButton, &c.cursorButton, &c.filmButton}) {
        *r = {left, previous->bottom() + 8, kCentreButtonWidth, previous->height};
        previous = r;
    }
    c.logo = {left, c.filmButton.bottom() + 8, kCentreButtonWidth, kCentreLogoHeight};
    c.toolsButton = {left, c.logo.bottom(), kCentreButtonWidth, c.filmButton.height};
    c.closeButton = {left, H - c.filmButton.height - 8, kCentreButtonWidth, c.filmButton.height};
    const int32_t listTop = c.toolsButton.bottom() + 8;
    // Needs both neighbours placed: at H = 896 the list starts at 616 and the close button at 808,
    // leaving 184.
    c.seriesList = {left, listTop, kCentreButtonWidth, c.closeButton.top - listTop - 8};
    return c;
}

}  // namespace qv
