/*
 * Creates one GPU volume per viewport and, on request, loads a viewport's volume and reports the
 * display range that load produced.
 */
#include "gpu/core/ViewerGpuVolumes.h"

#include <utility>

namespace qv::gpu {

namespace {

template <size_t... Viewport>
std::array<TNIfTI, kViewports> eightVolumes(const ViewerState& viewer, const ViewportControls& controls,
                                            std::index_sequence<Viewport...>) {
    // A braced list is evaluated in order: viewport 1 first.
    return {((void)Viewport, TNIfTI(viewer, controls))...};
}

}  // namespace

ViewerGpuVolumes::ViewerGpuVolumes(const ViewerState& viewer, const ViewportControls& controls)
    : NIFTIVOL(eightVolumes(viewer, controls, std::make_index_sequence<kViewports>())) {}

GpuDisplayRange ViewerGpuVolumes::loadGpuCopy(int viewport) {
    TNIfTI& volume = NIFTIVOL.at(viewport);
    volume.loadFrame("", viewport, 0);
    return {volume.DISPLAYMIN(), volume.DISPLAYMAX()};
}

std::function<GpuDisplayRange(ViewerState&, int)> ViewerGpuVolumes::loadGpuCopyHook() {
    // The hook captures this object's address, so the object must outlive it and must not move.
    // The state argument is ignored.
    return [this](ViewerState&, int viewport) { return loadGpuCopy(viewport); };
}

}  // namespace qv::gpu
