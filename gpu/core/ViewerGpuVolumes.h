#pragma once
// The GPU volume of each viewport (NIFTIVOL), made with the viewer in viewport order and kept
// for the whole run, with the series loader's GPU copy; the rebuild after the voxels or the
// fast-display switch changed is the viewer's UpdateVRMem. The caller shows the busy cursor and
// then invalidates the viewport's 3D view, which uploads the new RGBA volume when it paints.
#include <array>
#include <functional>

#include "gpu/core/NiftiVolume.h"
#include "viewer/core/loading/SeriesLoader.h"

namespace qv::gpu {

class ViewerGpuVolumes {
public:
    ViewerGpuVolumes(const ViewerState& viewer, const ViewportControls& controls);

    TNIfTI& operator[](int viewport) { return NIFTIVOL.at(viewport); }
    const TNIfTI& operator[](int viewport) const { return NIFTIVOL.at(viewport); }

    // The GPU copy of a slot the series loader has just filled: frame 1 (where the loader puts
    // the time trackbar), windowed automatically; the window is the viewport's new 3D window.
    GpuDisplayRange loadGpuCopy(int viewport);
    // For LoadHooks::loadGpuCopy of a loader that fills this viewer's state.
    std::function<GpuDisplayRange(ViewerState&, int)> loadGpuCopyHook();

private:
    std::array<TNIfTI, kViewports> NIFTIVOL;
};

}  // namespace qv::gpu
