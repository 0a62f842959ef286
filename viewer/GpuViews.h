#pragma once
// What the viewer's handlers ask of a viewport's 3D side: build its GPU volume again from the
// slot, give it a display window, and repaint its view. The viewer's own GPU volumes serve the
// first two; the views repaint once they draw.
#include <array>

#include "viewer/core/state/ViewerState.h"

class QWidget;

namespace qv {

namespace gpu {
class ViewerGpuVolumes;
}

class GpuViews {
public:
    virtual ~GpuViews() = default;
    // TNIfTI.LOADMEM with an empty name for the viewport.
    virtual void LOADMEM(int viewport) = 0;
    // TNIfTI.SETDISPLAYMINMAX for the viewport.
    virtual void SETDISPLAYMINMAX(float NEWMIN, float NEWMAX, int viewport) = 0;
    // The viewport's GPU view paints again.
    virtual void invalidate(int viewport) = 0;
};

// UpdateVRMem: the viewport's GPU volume rebuilt from its slot and shown under its 3D window
// LOWDISPTHR .. LOWDISPTHR + VRDISPMAX; an empty slot leaves the view as it was.
void UpdateVRMem(GpuViews& views, const ViewerState& state, int viewport);

// The viewer's GPU volumes and its eight surfaces.
class ViewportGpuViews : public GpuViews {
public:
    ViewportGpuViews(gpu::ViewerGpuVolumes& volumes, const std::array<QWidget*, kViewports>& views)
        : volumes_(volumes), views_(views) {}
    void LOADMEM(int viewport) override;
    void SETDISPLAYMINMAX(float NEWMIN, float NEWMAX, int viewport) override;
    void invalidate(int viewport) override;

private:
    gpu::ViewerGpuVolumes& volumes_;
    const std::array<QWidget*, kViewports>& views_;
};

}  // namespace qv
