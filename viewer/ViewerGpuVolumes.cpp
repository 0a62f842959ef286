/*
 * Keeps one TNIfTI per viewport and fills it from the viewer's state, which is held by reference
 * and read anew at each load. loadFrame gathers the slot's inputs, loads the voxels and ends in
 * applyWindow, as does a change of the display window.
 */
#include "viewer/ViewerGpuVolumes.h"

#include <utility>

namespace qv::gpu {

namespace {

// The index only drives the expansion; all the volumes start with entry 0's settings, and
// applyWindow later brings in each viewport's own.
template <size_t... Viewport>
std::array<TNIfTI, kViewports> eightVolumes(const ViewerState& viewer, std::index_sequence<Viewport...>) {
    // A braced list is evaluated in order: viewport 1 first.
    return {((void)Viewport, TNIfTI(viewer.VPLut[0], viewer.VPOpac[0], viewer.VPOpacMax[0], viewer.NBCPU))...};
}

}  // namespace

ViewerGpuVolumes::ViewerGpuVolumes(const ViewerState& viewer)
    : viewer_(viewer), NIFTIVOL(eightVolumes(viewer, std::make_index_sequence<kViewports>())) {}

// VPTrack counts frames from 1 and loadFrame from 0, so track 1 loads frame 0.
void ViewerGpuVolumes::LOADMEM(int viewport) { loadFrame(viewport, viewer_.VPTrack.at(viewport) - 1); }

void ViewerGpuVolumes::loadFrame(int viewport, int32_t frame) {
    SlotFrame input;
    input.slot = &viewer_.VISUALVOL.at(viewport);
    if (viewer_.FUSEDVOL.at(viewport).LOADEDSTATE) input.overlay = &viewer_.FUSEDVOL[viewport];
    input.frame = frame;
    input.threshold = viewer_.LOWDISPTHR[viewport];
    input.fastDisplay = viewer_.DSPFASTSTATE;
    input.threads = viewer_.NBCPU;
    NIFTIVOL.at(viewport).loadVoxels("", input);
    applyWindow(viewport);
}

void ViewerGpuVolumes::SETDISPLAYMINMAX(float NEWMIN, float NEWMAX, int viewport) {
    NIFTIVOL.at(viewport).setDisplayWindow(NEWMIN, NEWMAX);
    applyWindow(viewport);
}

void ViewerGpuVolumes::applyWindow(int viewport) {
    NIFTIVOL.at(viewport).applyWindow(viewer_.VPLut.at(viewport), viewer_.VPOpac[viewport],
                                      viewer_.VPOpacMax[viewport], viewer_.NBCPU);
}

GpuDisplayRange ViewerGpuVolumes::loadGpuCopy(int viewport) {
    // Loads frame 0 whatever VPTrack says; the range is read only afterwards.
    loadFrame(viewport, 0);
    const TNIfTI& volume = NIFTIVOL.at(viewport);
    return {volume.DISPLAYMIN(), volume.DISPLAYMAX()};
}

std::function<GpuDisplayRange(ViewerState&, int)> ViewerGpuVolumes::loadGpuCopyHook() {
    // The hook captures this and must not outlive the object; it ignores the state it is given and
    // uses viewer_.
    return [this](ViewerState&, int viewport) { return loadGpuCopy(viewport); };
}

}  // namespace qv::gpu
