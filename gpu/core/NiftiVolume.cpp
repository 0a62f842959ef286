/*
 * Turns a slot's frame into an RGBA volume in separate steps, so that the costly one runs only on
 * demand. A load stores the header, value counts and frame source, and derives the range and
 * window; applyWindow then merely records the settings and marks the volume as pending. VOLRGBA
 * does the conversion on its next call, and GPULOADDONE frees the result. A load alone leaves
 * nothing pending, so applyWindow must follow it.
 */
#include "gpu/core/NiftiVolume.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/ConsoleDialogs.h"

namespace qv::gpu {

namespace {

constexpr int32_t kPlaceholderSide = 64;

// rgba holding count voxels, their values left to the windowing; the old storage goes first.
void sizeRgbaStorage(TRGBAs& rgba, size_t count) {
    if (rgba.size() == count) return;
    // Freeing before allocating keeps the peak at one volume: 512 × 512 × 300 voxels of 4 bytes
    // take 300 MiB.
    rgba = TRGBAs();
    rgba = VoxelVolume::reserveStorage<TRGBA, UninitialisedAllocator<TRGBA>>(count);
    rgba.resize(count);
}

}  // namespace

TNIfTI::TNIfTI(const std::string& tableName, int32_t opacity, int32_t opacityMax, int threads) {
    NII_CLEAR(FHDR);
    FHDR.DIM[1] = FHDR.DIM[2] = FHDR.DIM[3] = kPlaceholderSide;
    // Both type fields replace the 16-bit defaults; DATATYPE also steers describeVoxels and
    // VOLRGBA to the byte array.
    FHDR.BITPIX = 8;
    FHDR.DATATYPE = kNiftiUInt8;
    FRAWVOLBYTES = MAKEBORG(kPlaceholderSide);
    describeVoxels();
    applyWindow(tableName, opacity, opacityMax, threads);
}

void TNIfTI::loadVoxels(const std::string& NIFTIFILENAME, const SlotFrame& input) {
    FFILENAME = NIFTIFILENAME;
    // The old RGBA volume goes first, so that the new volumes do not have to fit beside it.
    FVOLRGBA = TRGBAs();
    rgbaPending_ = false;
    FRAWVOLBYTES = TUInt8s();
    source_ = SlotFrame();
    SlotFrame counted = input;
    // Only the local copy asks for counting alone; source_ keeps the caller's settings.
    counted.copyPlainFrame = false;
    PreparedVoxels prepared = prepareSlotFrame(counted, FHDR, std::move(rawVoxels16_));
    FHDR = prepared.header;
    valueCounts_ = std::move(prepared.counts);
    fusedCodes_ = prepared.fusedCodes;
    source_ = input;
    // A frame read as it is was only counted: the RGBA volume reads it in the slot.
    rawVoxels16_ = std::move(prepared.voxels);
    describeVoxels();
}

// Scales the box so that its longest side is 1: extents of 256, 256 and 200 mm give (1, 1,
// 0.78125). If all extents are 0, the former scale stays.
void TNIfTI::describeVoxels() {
    float extent[3];
    for (int i = 0; i < 3; ++i) extent[i] = std::fabs(static_cast<float>(FHDR.DIM[i + 1]) * FHDR.PIXDIM[i + 1]);
    const float largest = std::max({extent[0], extent[1], extent[2]});
    if (largest != 0) FSCALE = {extent[0] / largest, extent[1] / largest, extent[2] / largest};
    FDIM = {FHDR.DIM[1], FHDR.DIM[2], FHDR.DIM[3]};
    // This must precede the range: with a slope of 0, every voxel would scale to the intercept.
    if (FHDR.SCL_SLOPE == 0) FHDR.SCL_SLOPE = 1;
    const VoxelRange range = FHDR.DATATYPE == kNiftiUInt8 ? INITUINT8(FRAWVOLBYTES, FHDR.SCL_SLOPE, FHDR.SCL_INTER)
                                                          : INITINT16(valueCounts_, FHDR.SCL_SLOPE, FHDR.SCL_INTER);
    FMIN = range.FMIN;
    FMAX = range.FMAX;
    FAUTOBALMIN = range.FAUTOBALMIN;
    FAUTOBALMAX = range.FAUTOBALMAX;
    FWINDOWMIN = FAUTOBALMIN;
    FWINDOWMAX = FAUTOBALMAX;
    // The header's own window wins only when it is not empty; the cleared header's 0..0 leaves the
    // automatic one.
    if (FHDR.CAL_MAX > FHDR.CAL_MIN) {
        FWINDOWMIN = FHDR.CAL_MIN;
        FWINDOWMAX = FHDR.CAL_MAX;
    }
}

// A volume already pending keeps the limits that applyWindow copied into window_.
void TNIfTI::setDisplayWindow(float NEWMIN, float NEWMAX) {
    FWINDOWMIN = NEWMIN;
    FWINDOWMAX = NEWMAX;
}

void TNIfTI::applyWindow(const std::string& tableName, int32_t opacity, int32_t opacityMax, int threads) {
    char line[96];
    std::snprintf(line, sizeof line, "Window %g..%g", FWINDOWMIN, FWINDOWMAX);
    MSG(line);
    window_ = WindowSettings();
    window_.windowMin = FWINDOWMIN;
    window_.windowMax = FWINDOWMAX;
    window_.slope = FHDR.SCL_SLOPE;
    window_.inter = FHDR.SCL_INTER;
    window_.fusedCodes = fusedCodes_;
    window_.tableName = tableName;
    window_.opacity = opacity;
    window_.opacityMax = opacityMax;
    threads_ = threads;
    rgbaPending_ = true;
}

const TRGBAs& TNIfTI::VOLRGBA() const {
    if (!rgbaPending_) return FVOLRGBA;
    // Cleared before the work, so an empty result below is not retried until the next applyWindow.
    rgbaPending_ = false;
    // Negative dimensions count as 0, and size_t avoids overflow: 2048 × 2048 × 1024 is already
    // 2^32.
    const auto count = static_cast<size_t>(std::max(FDIM.X, 0)) * static_cast<size_t>(std::max(FDIM.Y, 0)) *
                       static_cast<size_t>(std::max(FDIM.Z, 0));
    if (FHDR.DATATYPE == kNiftiUInt8) {
        sizeRgbaStorage(FVOLRGBA, count);
        windowVoxels(FRAWVOLBYTES.data(), std::min(count, FRAWVOLBYTES.size()), uint8CodeTable(window_),
                     FVOLRGBA.data(), threads_);
        return FVOLRGBA;
    }
    // Fusion codes and fast-display voxels cannot be taken from the slot, whose plain frame holds
    // other values, so without kept voxels the result is empty.
    if (count == 0 || source_.slot == nullptr || (rawVoxels16_.empty() && (fusedCodes_ || source_.fastDisplay))) {
        FVOLRGBA = TRGBAs();
        return FVOLRGBA;
    }
    // The frame as the load took it: the prepared voxels, or the slot's own frame, read in place.
    const VolumeData& slot = *source_.slot;
    // With 5 time frames, a request for frame 7 reads frame 4; a TDIM of 0 counts as 1.
    const int32_t frame = std::clamp(source_.frame, 0, std::max(slot.TDIM, 1) - 1);
    const bool inPlace = rawVoxels16_.empty();
    // A slot emptied or refilled since the load no longer holds that frame.
    if (inPlace && (slot.XDIM != FDIM.X || slot.YDIM != FDIM.Y || slot.ZDIM != FDIM.Z || slot.DATA.columns() != FDIM.X ||
                    slot.DATA.rows() != FDIM.Y || int64_t{slot.DATA.slices()} < (int64_t{frame} + 1) * FDIM.Z)) {
        FVOLRGBA = TRGBAs();
        return FVOLRGBA;
    }
    // Time frames follow one another in the slices: with 30 slices each, frame 2 starts at slice
    // 60, and the check above has required 90.
    const int16_t* voxels = inPlace ? slot.DATA.slice(frame * FDIM.Z) : rawVoxels16_.data();
    const size_t held = inPlace ? count : rawVoxels16_.size();
    sizeRgbaStorage(FVOLRGBA, count);
    if (!codeTable_) codeTable_ = std::make_unique<Int16CodeTable>();
    int16CodeTable(window_, *codeTable_);
    windowVoxels(voxels, std::min(count, held), *codeTable_, FVOLRGBA.data(), threads_);
    return FVOLRGBA;
}

// The voxels and source_ stay, so applyWindow can bring the volume back without a new load.
void TNIfTI::GPULOADDONE() {
    FVOLRGBA = TRGBAs();
    rgbaPending_ = false;
}

}  // namespace qv::gpu
