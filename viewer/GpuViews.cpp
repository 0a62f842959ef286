#include "viewer/GpuViews.h"

#include <QWidget>
#include <exception>

#include "gpu/core/ViewerGpuVolumes.h"
#include "manager/dialogs/BusyCursor.h"

namespace qv {

void UpdateVRMem(GpuViews& views, const ViewerState& state, int viewport) {
    try {
        views.LOADMEM(viewport);
        const auto low = static_cast<float>(state.LOWDISPTHR[viewport]);
        views.SETDISPLAYMINMAX(low, low + state.VRDISPMAX[viewport], viewport);
    } catch (const std::exception&) {
        // The view keeps the volume it had.
    }
    views.invalidate(viewport);
}

void ViewportGpuViews::LOADMEM(int viewport) {
    BusyCursor busy;
    volumes_[viewport].LOADMEM("", viewport);
}

void ViewportGpuViews::SETDISPLAYMINMAX(float NEWMIN, float NEWMAX, int viewport) {
    volumes_[viewport].SETDISPLAYMINMAX(NEWMIN, NEWMAX, viewport);
}

void ViewportGpuViews::invalidate(int viewport) {
    if (QWidget* view = views_.at(viewport)) view->update();
}

}  // namespace qv
