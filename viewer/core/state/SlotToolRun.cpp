#include "viewer/core/state/SlotToolRun.h"

#include <algorithm>

namespace qv {

VolumeToolOutcome runToolOnSlot(VolumeData& slot, VolumeTool tool, const VolumeToolValues& values) {
    const int64_t count = int64_t{slot.XDIM} * slot.YDIM * slot.ZDIM * slot.TDIM;
    if (!slot.LOADEDSTATE || count <= 0 || slot.DATA.size() != static_cast<size_t>(count)) return {};
    auto holdsGrid = [&slot](const VoxelVolume& v) {
        return v.ownsAlone() && v.slices() == slot.TDIM * slot.ZDIM && v.rows() == slot.YDIM &&
               v.columns() == slot.XDIM;
    };
    const size_t n = static_cast<size_t>(count);
    // A mirror needs no working copy: it swaps voxels in place and cannot stop half-way.
    if (holdsGrid(slot.DATA) &&
        mirrorVoxels(tool, {slot.DATA.data(), n}, slot.XDIM, slot.YDIM, slot.ZDIM, slot.TDIM)) {
        if (holdsGrid(slot.BCKDATA))
            std::copy_n(slot.DATA.data(), n, slot.BCKDATA.data());
        else
            slot.BCKDATA = slot.DATA.deepCopy();
        return {true, {}};
    }
    ToolVolume work = makeToolVolume(slot.XDIM, slot.YDIM, slot.ZDIM, slot.TDIM);
    std::copy_n(slot.DATA.data(), count, work.voxels.get());
    VolumeToolOutcome outcome = applyVolumeTool(tool, work, values);
    if (!outcome.changed) return outcome;

    // The result goes into the slot's own storage where no other copy refers to it and the grid
    // is kept (not after a cloning): memory written before costs far less than fresh memory's
    // first touch.
    const bool sameGrid = work.T == slot.TDIM;
    if (sameGrid && holdsGrid(slot.DATA)) {
        std::copy_n(work.voxels.get(), n, slot.DATA.data());
    } else {
        std::vector<int16_t> voxels = VoxelVolume::reserveStorage(static_cast<size_t>(work.count()));
        voxels.assign(work.voxels.get(), work.voxels.get() + work.count());
        slot.DATA.adopt(std::move(voxels), work.T * work.Z, work.Y, work.X);
    }
    work.voxels.reset();
    if (sameGrid && holdsGrid(slot.BCKDATA))
        std::copy_n(slot.DATA.data(), n, slot.BCKDATA.data());
    else
        slot.BCKDATA = slot.DATA.deepCopy();
    slot.TDIM = work.T;
    return outcome;
}

}  // namespace qv
