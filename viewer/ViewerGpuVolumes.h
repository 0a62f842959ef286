#pragma once
// The GPU volume of each viewport (NIFTIVOL), made with the viewer in viewport order and kept
// for the whole run, with the series loader's GPU copy; the rebuild after the voxels or the
// fast-display switch changed is the viewer's UpdateVRMem. The volumes read the viewer's state
// (colour tables, opacities and frames included) on every call. The caller shows the busy cursor and then invalidates the
// viewport's 3D view, which uploads the new RGBA volume when it paints.
#include <array>
#include <functional>

#include "gpu/core/NiftiVolume.h"
#include "viewer/core/loading/SeriesLoader.h"
#include "viewer/core/state/ViewerState.h"

namespace qv::gpu {

class ViewerGpuVolumes {
public:
    // Each volume starts as the placeholder windowed with viewport 1's colour table.
    explicit ViewerGpuVolumes(const ViewerState& viewer);

    TNIfTI& operator[](int viewport) { return NIFTIVOL.at(viewport); }
    const TNIfTI& operator[](int viewport) const { return NIFTIVOL.at(viewport); }

    // TNIfTI.LOADMEM with an empty name: header, voxels, range, automatic window (which becomes
    // the display window) and the RGBA volume rebuilt from the viewport at its time trackbar's
    // frame.
    void LOADMEM(int viewport);
    // TNIfTI.SETDISPLAYMINMAX: a new display window, then the windowing with the viewport's
    // colour table and opacity.
    void SETDISPLAYMINMAX(float NEWMIN, float NEWMAX, int viewport);

    // The GPU copy of a slot the series loader has just filled: frame 1 (where the loader puts
    // the time trackbar), windowed automatically; the window is the viewport's new 3D window.
    GpuDisplayRange loadGpuCopy(int viewport);
    // For LoadHooks::loadGpuCopy of a loader that fills this viewer's state.
    std::function<GpuDisplayRange(ViewerState&, int)> loadGpuCopyHook();

private:
    // LOADMEM at frame `frame` (from 0) whatever the trackbar shows: the series loader puts the
    // trackbar at 1 only after it has made the GPU copy.
    void loadFrame(int viewport, int32_t frame);
    // The windowing with the current display window and the viewport's colour table and opacity.
    void applyWindow(int viewport);

    const ViewerState& viewer_;
    std::array<TNIfTI, kViewports> NIFTIVOL;
};

}  // namespace qv::gpu
