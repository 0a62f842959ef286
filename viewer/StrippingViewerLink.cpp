#include "viewer/StrippingViewerLink.h"

#include <QWidget>
#include <exception>

#include "viewer/VisualFrm.h"

namespace qv {

void VisualFrmStrippingLink::refreshvisualfrm() { viewer_.refreshvisualfrm(); }

void VisualFrmStrippingLink::UpdateVRMem(int k) {
    try {
        viewer_.NIFTIVOL().rebuild(k);
    } catch (const std::exception&) {
        // The view keeps the volume it had.
    }
    viewer_.VIEWGPU(k)->update();
}

}  // namespace qv
