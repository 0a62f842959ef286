/*
 * Turns one wheel event over an image into steps on the viewer state. The slab thickness changes
 * first and the slice after it, so whatever the slice step renders already has the new thickness;
 * with Ctrl, the series offset moves between the two.
 */
#include "viewer/ViewportWheel.h"

#include <cmath>

#include "viewer/ViewerHost.h"
#include "viewer/core/state/ViewerState.h"

namespace qv {

void ViewportWheel::turn(int k, int wheelDelta, Qt::KeyboardModifiers modifiers) {
    VisualImgMouseWheel(k, wheelDelta, modifiers);
    if (wheelDelta < 0)
        VisualImgMouseWheelDown(k, modifiers);
    else
        VisualImgMouseWheelUp(k, modifiers);
}

void ViewportWheel::VisualImgMouseWheel(int k, int wheelDelta, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::AltModifier) viewer_.state().stepSlabThickness(k, wheelDelta);
}

void ViewportWheel::VisualImgMouseWheelDown(int k, Qt::KeyboardModifiers modifiers) { step(k, modifiers, -1); }

void ViewportWheel::VisualImgMouseWheelUp(int k, Qt::KeyboardModifiers modifiers) { step(k, modifiers, +1); }

void ViewportWheel::step(int k, Qt::KeyboardModifiers modifiers, int direction) {
    ViewerState& state = viewer_.state();
    const SliceRange& slider = state.viewports[static_cast<size_t>(k)].VimgSld;
    const bool ctrl = modifiers & Qt::ControlModifier;
    // The own step renders this viewport alone; the render after it synchronises the others.
    if (ctrl) {
        state.SYNCSERSTATE = false;
        int32_t& gap = state.GAPSLICE[static_cast<size_t>(k)];
        gap += direction;
        // Only the end in the direction of travel is tested: with a maximum of 99, a gap of 99
        // steps up to 100 and is set back to 99.
        if (direction < 0 && gap < slider.Min) gap = static_cast<int32_t>(std::trunc(slider.Min));
        if (direction > 0 && gap > slider.Max) gap = static_cast<int32_t>(std::trunc(slider.Max));
    }
    // The slider clamps a step past its end and then fires nothing.
    state.setSlicePosition(k, slider.Position + direction);
    if (ctrl) {
        state.SYNCSERSTATE = true;
        // Needed even at the end of the slider, where the clamped step fires nothing and the other
        // viewports would otherwise miss the new offset.
        viewer_.renderViewport(k, RenderPass::Final);
    }
}

}  // namespace qv
