#pragma once
// What the rendering reads of the viewer's per-viewport controls, which the viewer keeps up to
// date. Plain data, so that the GPU core reads it without Qt.
#include <cstdint>
#include <string>

#include "viewer/core/state/ViewerState.h"

namespace qv {

struct ViewportControls {
    PerViewport<std::string> VPLut;  // colour-table boxes
    PerViewport<int32_t> VPOpac{};     // fusion-opacity trackbars, 0..255
    PerViewport<int32_t> VPOpacMax{};  // their maximum, 255
    PerViewport<int32_t> VPTrack{};    // time trackbars: displayed phase + 1
    PerViewport<double> VimgSld{};     // slice sliders
    bool strippingWindowVisible = false;
    ViewportControls();
};

}  // namespace qv
