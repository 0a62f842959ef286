/*
 * Passes the stripping commands' requests on to the viewer, with single-viewport renders and
 * guarded rebuilds as final passes.
 */
#include "viewer/StrippingViewerLink.h"

#include "viewer/GpuViews.h"
#include "viewer/ViewerHost.h"
#include "viewer/core/state/ViewerState.h"

namespace qv {

void VisualFrmStrippingLink::refreshvisualfrm() { viewer_.refreshvisualfrm(); }

void VisualFrmStrippingLink::VimgSldChange(int k) { viewer_.renderViewport(k, RenderPass::Final); }

GpuViews& VisualFrmStrippingLink::gpuViews() { return viewer_.gpuViews(); }

bool StrippingViewerLink::UpdateVRMem(int k, const ViewerState& state) {
    // The qv:: is needed: inside this member the plain name would find the member itself, not the
    // free function.
    return renderGuarded(k, [&] { qv::UpdateVRMem(gpuViews(), state, k); });
}

bool VisualFrmStrippingLink::renderGuarded(int k, const std::function<void()>& rebuild) {
    return viewer_.renderGuarded(k, RenderPass::Final, rebuild);
}

void VisualFrmStrippingLink::setPanelFunction(int k, const QString& letter) {
    // Only the first character is used, so the letter must not be empty.
    viewer_.state().setTool(k, letter.toLatin1().front());
}

void VisualFrmStrippingLink::Reset3DAngle(int k) { viewer_.Reset3DAngle(k); }

}  // namespace qv
