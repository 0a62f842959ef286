#pragma once
// What the parts of the viewer window (the mouse and its panel tools, the wheel, fusion, the
// series geometry, the 3D views and their tools, volume stripping, the drops on a viewport) need
// of it: the state, a viewport's panel, its render, the services the tools share, and the 3D
// side. They hold this, not the window, so that none of them reaches the rest of it.
#include <functional>

class QString;
class QWidget;

namespace qv {

namespace gpu {
class TGPUVolume;
class ViewerGpuVolumes;
}  // namespace gpu

class CurvePlot;
class FilmInterface;
class GeometryServices;
class GpuViewports;
class GpuViews;
class Prompter;
class SliceRenderer;
struct ViewerState;
class ViewportMouse;
class ViewportPanel;

// A draft is the quick picture of a gesture's step: the slider position itself, the picture
// alone. A final render is the slider's change event: the slab's limits, then the reference
// lines, the synchronisation, the regions' check and the repaint, whatever the picture did.
enum class RenderPass { Draft, Final };

class ViewerHost {
public:
    virtual ViewerState& state() = 0;
    virtual ViewportPanel& viewport(int k) = 0;
    virtual SliceRenderer& renderer() = 0;
    virtual Prompter& prompter() = 0;
    // The window itself, as the parent of the parts' dialogs and the place of the drops, and
    // the folder its save dialogs start in.
    virtual QWidget& window() = 0;
    virtual const QString& saveDialogFolder() const = 0;

    // What the panel tools share: the mouse they plug into, the reference lines, shared cursor
    // and point under the mouse, and the curve plot over a viewport's picture.
    virtual ViewportMouse& mouse() = 0;
    virtual GeometryServices& geometry() = 0;
    virtual CurvePlot& curvePlot() = 0;

    // Viewport index k rendered; every viewport, with its controls enabled for its mode.
    virtual void renderViewport(int k, RenderPass pass) = 0;
    virtual void refreshvisualfrm() = 0;
    // A step of viewport k's rendering under the one error policy: what it cannot make is told
    // once and the viewport keeps what it showed (false).
    virtual bool renderGuarded(int k, RenderPass pass, const std::function<void()>& step) = 0;

    // The 3D side: viewport k's GPU volume rebuilt under that policy, the volumes, surfaces and
    // ray casters, and the views' modes.
    virtual bool UpdateVRMem(int k) = 0;
    virtual gpu::ViewerGpuVolumes& NIFTIVOL() = 0;
    virtual QWidget* VIEWGPU(int k) const = 0;
    virtual gpu::TGPUVolume* VOL(int k) const = 0;
    virtual GpuViews& gpuViews() = 0;
    virtual GpuViewports& gpuViewports() = 0;

    // What a gesture on a viewport starts in the window: the drag's look, a series dropped on
    // it, its enlargement, the fusion of one viewport into another, its oblique angles reset,
    // the film that captures it.
    virtual void beginDragLook(int k) = 0;
    virtual void endDragLook(int k) = 0;
    virtual bool dropSeries(int k) = 0;
    virtual void VisualImgDblClick(int k) = 0;
    virtual void Fusion(int TGTVPOS, int SRCVPOS) = 0;
    virtual void Reset3DAngle(int k) = 0;
    virtual FilmInterface* film() const = 0;

protected:
    ~ViewerHost() = default;
};

}  // namespace qv
