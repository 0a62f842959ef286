#include "viewer/StrippingViewerLink.h"

#include <QToolButton>

#include "viewer/ViewportPanel.h"
#include "viewer/VisualFrm.h"

namespace qv {

void VisualFrmStrippingLink::refreshvisualfrm() { viewer_.refreshvisualfrm(); }

void VisualFrmStrippingLink::VimgSldChange(int k) { viewer_.VimgSldChange(k); }

GpuViews& VisualFrmStrippingLink::gpuViews() { return viewer_.gpuViews(); }

void VisualFrmStrippingLink::setPanelFunction(int k, const QString& letter) {
    viewer_.viewport(k).VPFuncBtn->setText(letter);
}

void VisualFrmStrippingLink::Reset3DAngle(int k) { viewer_.Reset3DAngle(k); }

}  // namespace qv
