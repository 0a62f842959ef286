/*
 * Manages the voxel storage of a series and the emptying of its slot. Copies of a volume share one
 * reference-counted buffer, so allocate, adopt and release change only the volume they are called
 * on, while deepCopy gives separate storage. backUpVoxels relies on that separation: a tool can
 * then overwrite DATA and still find the old voxels in BCKDATA. The clearing functions build on
 * each other, from the VOI group to the slot to the overlay.
 */
#include "viewer/core/state/VolumeData.h"

#include <sys/mman.h>

#include <algorithm>

#include "common/LargeBlocks.h"

namespace qv {

void VoxelVolume::allocate(int32_t slices, int32_t rows, int32_t columns) {
    buffer_.reset();  // drop a shared buffer before asking for the new one
    slices_ = std::max(slices, 0);
    rows_ = std::max(rows, 0);
    columns_ = std::max(columns, 0);
    // The cast comes first so that the product is formed in size_t: 3000 x 1024 x 1024 =
    // 3,145,728,000 would overflow int32_t.
    buffer_ = std::make_shared<std::vector<int16_t>>(static_cast<size_t>(slices_) * rows_ * columns_);
}

void VoxelVolume::adopt(std::vector<int16_t>&& voxels, int32_t slices, int32_t rows, int32_t columns) {
    buffer_ = std::make_shared<std::vector<int16_t>>(std::move(voxels));
    slices_ = slices;
    rows_ = rows;
    columns_ = columns;
    // A buffer of the wrong length leaves the volume empty, so the shape always matches the
    // storage.
    if (buffer_->size() != static_cast<size_t>(slices_) * rows_ * columns_) release();
}

void VoxelVolume::release() {
    buffer_.reset();
    slices_ = rows_ = columns_ = 0;
}

void VoxelVolume::adviseLargePages(const void* start, size_t bytes) { adviseLargeBlock(start, bytes, MADV_HUGEPAGE); }

void VoxelVolume::populateForWriting([[maybe_unused]] const void* start, [[maybe_unused]] size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    adviseLargeBlock(start, bytes, MADV_POPULATE_WRITE);
#endif
}

VoxelVolume VoxelVolume::deepCopy() const {
    VoxelVolume copy;
    if (buffer_) {
        std::vector<int16_t> voxels = reserveStorage(buffer_->size());
        // Must precede assign: it maps only capacity beyond the current size, which is still 0
        // here. The assign then fits the reserved room without reallocating.
        prefault(voxels);
        voxels.assign(buffer_->begin(), buffer_->end());
        copy.buffer_ = std::make_shared<std::vector<int16_t>>(std::move(voxels));
        copy.slices_ = slices_;
        copy.rows_ = rows_;
        copy.columns_ = columns_;
    }
    return copy;
}

bool holdsSlotGrid(const VolumeData& slot, const VoxelVolume& voxels) {
    // Two negative sizes would multiply to a plausible count: TDIM -1 and ZDIM -20 give 20 slices.
    if (slot.XDIM < 0 || slot.YDIM < 0 || slot.ZDIM < 0 || slot.TDIM < 0) return false;
    // Storage always holds slices x rows x columns values; only the shape is compared.
    return voxels.slices() == static_cast<int64_t>(slot.TDIM) * slot.ZDIM && voxels.rows() == slot.YDIM &&
           voxels.columns() == slot.XDIM;
}

void backUpVoxels(VolumeData& slot) {
    // An existing backup is kept, so later edits cannot replace the voxels saved before the first
    // one.
    if (!slot.BCKDATA.empty() || !holdsSlotGrid(slot, slot.DATA) || slot.DATA.size() == 0) return;
    slot.BCKDATA = slot.DATA.deepCopy();
}

void ClearVoi(VolumeData& v) {
    for (int k = 0; k < kVoiCount; ++k) {
        v.VOLVOISTATS[k].fill(0);
        v.VOLVOI[k].clear();
        // clear alone keeps the capacity; this asks for the memory back.
        v.VOLVOI[k].shrink_to_fit();
        v.VOIDATA[k].clear();
        v.VOIDATA[k].shrink_to_fit();
    }
    v.VOLVOICNT = 0;
    v.VOISLICENB = -1;
}

void ClearVisualVol(VolumeData& v, int slot) {
    v.identity() = {};
    v.XMM = v.YMM = v.ZMM = 0;
    v.XDIM = v.YDIM = v.ZDIM = v.TDIM = 0;
    v.XLOC = v.YLOC = v.ZLOC = 0;
    v.XORI = v.YORI = v.ZORI = 0;
    v.XEND = v.YEND = v.ZEND = 0;
    v.DATA.release();
    v.LOADEDSTATE = false;
    v.SLICEORIENT = v.ORIGORIENT = SliceOrientation::None;
    v.FILEPATH.clear();
    v.CENTERWIDTH = v.WINDOWWIDTH = 0;
    v.XYZXYZ.fill(0);
    v.SPACING = 0;
    v.VOI.clear();
    v.VOI.shrink_to_fit();
    v.LOCATION = 0;
    v.ABSLOC = {};
    v.VOLLOC = {};
    // A slot number outside the table clears no row.
    if (slot >= 0 && slot < static_cast<int>(v.SLICELOC.size())) v.SLICELOC[slot].fill(0);
    v.ORIGIOP.fill(0);
    v.ORIGDIM.fill(0);
    v.ORIGMM.fill(0);
    v.ORIGSPACING = 0;
    v.ORIGLOC.clear();
    v.ORIGLOC.shrink_to_fit();
    v.FUSEDORIGINOBJ = 0;
    v.ANGLE3D.fill(0);
    v.MINMOYMAXVAL.fill(0);
    ClearVoi(v);
}

void ClearFusedVol(VolumeData& v, int slot) {
    ClearVisualVol(v, slot);
    v.BCKDATA.release();
    v.MODALITY.clear();
    v.MANUFACTURER.clear();
    v.DIFFBVALUES.clear();
    v.DIFFGRADIENTS.clear();
}

}  // namespace qv
