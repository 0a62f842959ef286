/*
 * Rebuilds a viewport's GPU volume from its slot, windows it and requests a repaint, in that
 * order: the rebuild computes a window of its own, which the 3D window must then replace.
 */
#include "viewer/GpuViews.h"

#include <QWidget>

#include "viewer/ViewerGpuVolumes.h"
#include "dialogs/BusyCursor.h"

namespace qv {

void UpdateVRMem(GpuViews& views, const ViewerState& state, int viewport) {
    // An empty slot has nothing to build from: the view keeps the volume it had.
    const VolumeData& slot = state.VISUALVOL.at(viewport);
    if (!slot.LOADEDSTATE || slot.DATA.empty()) return;
    views.LOADMEM(viewport);
    const auto low = static_cast<float>(state.LOWDISPTHR[viewport]);
    views.SETDISPLAYMINMAX(low, low + state.VRDISPMAX[viewport], viewport);
    views.invalidate(viewport);
}

void ViewportGpuViews::LOADMEM(int viewport) {
    BusyCursor busy;
    volumes_.LOADMEM(viewport);
}

void ViewportGpuViews::SETDISPLAYMINMAX(float NEWMIN, float NEWMAX, int viewport) {
    volumes_.SETDISPLAYMINMAX(NEWMIN, NEWMAX, viewport);
}

void ViewportGpuViews::invalidate(int viewport) {
    // A null view is skipped; an index outside the array throws.
    if (QWidget* view = views_.at(viewport)) view->update();
}

}  // namespace qv
