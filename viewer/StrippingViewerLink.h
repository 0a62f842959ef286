#pragma once
// What volume stripping (the viewports' "Stripping" menu and the 3D-stripping window) asks of
// the viewer after it changed a viewport's volume, its box or its panel function, and the viewer
// window's answer to it.
#include <QString>
#include <functional>

namespace qv {

class GpuViews;
class ViewerHost;
struct ViewerState;

class StrippingViewerLink {
public:
    virtual ~StrippingViewerLink() = default;
    // Enables the viewer's per-viewport controls and renders every viewport again.
    virtual void refreshvisualfrm() = 0;
    // The change event of viewport k's slice slider: the viewport is rendered again.
    virtual void VimgSldChange(int k) = 0;
    // The viewports' 3D side: GPU volume rebuilds, display windows and repaints.
    virtual GpuViews& gpuViews() = 0;
    // A rebuild of viewport k's GPU volume under the viewer's render error policy: one that
    // fails is told once and leaves the view showing what it had (false).
    virtual bool renderGuarded(int k, const std::function<void()>& rebuild) {
        (void)k;
        rebuild();
        return true;
    }
    // UpdateVRMem of viewport k from the state under that policy.
    bool UpdateVRMem(int k, const ViewerState& state);
    // Viewport k's panel function, whose letter its function button shows.
    virtual void setPanelFunction(int k, const QString& letter) = 0;
    // Slot k's oblique angles back to 0, and viewport k rendered again.
    virtual void Reset3DAngle(int k) = 0;
};

class VisualFrmStrippingLink : public StrippingViewerLink {
public:
    explicit VisualFrmStrippingLink(ViewerHost& viewer) : viewer_(viewer) {}
    void refreshvisualfrm() override;
    void VimgSldChange(int k) override;
    GpuViews& gpuViews() override;
    bool renderGuarded(int k, const std::function<void()>& rebuild) override;
    void setPanelFunction(int k, const QString& letter) override;
    void Reset3DAngle(int k) override;

private:
    ViewerHost& viewer_;
};

}  // namespace qv
