#include "viewer/StrippingViewerLink.h"

#include "viewer/VisualFrm.h"

namespace qv {

void VisualFrmStrippingLink::refreshvisualfrm() { viewer_.refreshvisualfrm(); }

void VisualFrmStrippingLink::VimgSldChange(int k) { viewer_.VimgSldChange(k); }

GpuViews& VisualFrmStrippingLink::gpuViews() { return viewer_.gpuViews(); }

void VisualFrmStrippingLink::setPanelFunction(int k, const QString& letter) {
    viewer_.state().setTool(k, letter.toLatin1().front());
}

void VisualFrmStrippingLink::Reset3DAngle(int k) { viewer_.Reset3DAngle(k); }

}  // namespace qv
