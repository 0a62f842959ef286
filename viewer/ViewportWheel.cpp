#include "viewer/ViewportWheel.h"

#include <cmath>

#include "viewer/SliceSlider.h"
#include "viewer/ViewportPanel.h"
#include "viewer/VisualFrm.h"

namespace qv {

void ViewportWheel::turn(int k, int wheelDelta, Qt::KeyboardModifiers modifiers) {
    VisualImgMouseWheel(k, wheelDelta, modifiers);
    if (wheelDelta < 0)
        VisualImgMouseWheelDown(k, modifiers);
    else
        VisualImgMouseWheelUp(k, modifiers);
}

void ViewportWheel::VisualImgMouseWheel(int k, int wheelDelta, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::AltModifier) viewer_.stepSlabThickness(k, wheelDelta);
}

void ViewportWheel::VisualImgMouseWheelDown(int k, Qt::KeyboardModifiers modifiers) { step(k, modifiers, -1); }

void ViewportWheel::VisualImgMouseWheelUp(int k, Qt::KeyboardModifiers modifiers) { step(k, modifiers, +1); }

void ViewportWheel::step(int k, Qt::KeyboardModifiers modifiers, int direction) {
    ViewerState& state = viewer_.state();
    SliceSlider& slider = *viewer_.viewport(k).VimgSld;
    const bool ctrl = modifiers & Qt::ControlModifier;
    // The own step renders this viewport alone; the render after it synchronises the others.
    if (ctrl) {
        state.SYNCSERSTATE = false;
        int32_t& gap = state.GAPSLICE[static_cast<size_t>(k)];
        gap += direction;
        if (direction < 0 && gap < slider.minimum()) gap = static_cast<int32_t>(std::trunc(slider.minimum()));
        if (direction > 0 && gap > slider.maximum()) gap = static_cast<int32_t>(std::trunc(slider.maximum()));
    }
    // The slider clamps a step past its end and then fires nothing.
    slider.setPosition(slider.position() + direction);
    if (ctrl) {
        state.SYNCSERSTATE = true;
        viewer_.renderViewport(k, RenderPass::Final);
    }
}

}  // namespace qv
