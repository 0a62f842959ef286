#include "viewer/GpuViews.h"

#include <QWidget>

#include "gpu/core/ViewerGpuVolumes.h"
#include "manager/dialogs/BusyCursor.h"

namespace qv {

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
