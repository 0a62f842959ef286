#pragma once
// What the 3D-stripping window asks of the viewer after it changed the viewports' volumes or
// their boxes, and the viewer window's answer to it.
namespace qv {

class VisualFrm;

class StrippingViewerLink {
public:
    virtual ~StrippingViewerLink() = default;
    // Enables the viewer's per-viewport controls and renders every viewport again.
    virtual void refreshvisualfrm() = 0;
    // UpdateVRMem: rebuilds viewport k's GPU volume from its slot, with its 3D window, and
    // repaints its GPU view; a failure leaves the old volume, without a message.
    virtual void UpdateVRMem(int k) = 0;
    // The window was hidden or closed: the viewer's "3D Stripping" item loses its check mark.
    virtual void strippingWindowHidden() = 0;
};

class VisualFrmStrippingLink : public StrippingViewerLink {
public:
    explicit VisualFrmStrippingLink(VisualFrm& viewer) : viewer_(viewer) {}
    void refreshvisualfrm() override;
    void UpdateVRMem(int k) override;
    // The viewer's function menu, with its "3D Stripping" item, arrives with the viewport tools.
    void strippingWindowHidden() override {}

private:
    VisualFrm& viewer_;
};

}  // namespace qv
