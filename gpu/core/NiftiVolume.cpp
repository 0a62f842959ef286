#include "gpu/core/NiftiVolume.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/ConsoleDialogs.h"

namespace qv::gpu {

namespace {

constexpr int32_t kPlaceholderSide = 64;

}  // namespace

TNIfTI::TNIfTI(const std::string& tableName, int32_t opacity, int32_t opacityMax, int threads) {
    NII_CLEAR(FHDR);
    FHDR.DIM[1] = FHDR.DIM[2] = FHDR.DIM[3] = kPlaceholderSide;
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
    FRAWVOLBYTES = TUInt8s();
    PreparedVoxels prepared = prepareSlotFrame(input, FHDR, std::move(rawVoxels16_));
    FHDR = prepared.header;
    rawVoxels16_ = std::move(prepared.voxels);
    valueCounts_ = std::move(prepared.counts);
    fusedCodes_ = prepared.fusedCodes;
    describeVoxels();
}

void TNIfTI::describeVoxels() {
    float extent[3];
    for (int i = 0; i < 3; ++i) extent[i] = std::fabs(static_cast<float>(FHDR.DIM[i + 1]) * FHDR.PIXDIM[i + 1]);
    const float largest = std::max({extent[0], extent[1], extent[2]});
    if (largest != 0) FSCALE = {extent[0] / largest, extent[1] / largest, extent[2] / largest};
    FDIM = {FHDR.DIM[1], FHDR.DIM[2], FHDR.DIM[3]};
    if (FHDR.SCL_SLOPE == 0) FHDR.SCL_SLOPE = 1;
    const VoxelRange range = FHDR.DATATYPE == kNiftiUInt8 ? INITUINT8(FRAWVOLBYTES, FHDR.SCL_SLOPE, FHDR.SCL_INTER)
                                                          : INITINT16(valueCounts_, FHDR.SCL_SLOPE, FHDR.SCL_INTER);
    FMIN = range.FMIN;
    FMAX = range.FMAX;
    FAUTOBALMIN = range.FAUTOBALMIN;
    FAUTOBALMAX = range.FAUTOBALMAX;
    FWINDOWMIN = FAUTOBALMIN;
    FWINDOWMAX = FAUTOBALMAX;
    if (FHDR.CAL_MAX > FHDR.CAL_MIN) {
        FWINDOWMIN = FHDR.CAL_MIN;
        FWINDOWMAX = FHDR.CAL_MAX;
    }
}

void TNIfTI::setDisplayWindow(float NEWMIN, float NEWMAX) {
    FWINDOWMIN = NEWMIN;
    FWINDOWMAX = NEWMAX;
}

void TNIfTI::applyWindow(const std::string& tableName, int32_t opacity, int32_t opacityMax, int threads) {
    const auto count = static_cast<size_t>(std::max(FDIM.X, 0)) * static_cast<size_t>(std::max(FDIM.Y, 0)) *
                       static_cast<size_t>(std::max(FDIM.Z, 0));
    if (FVOLRGBA.size() != count) {
        FVOLRGBA = TRGBAs();
        FVOLRGBA = VoxelVolume::reserveStorage<TRGBA, UninitialisedAllocator<TRGBA>>(count);
        FVOLRGBA.resize(count);
    }
    char line[96];
    std::snprintf(line, sizeof line, "Window %g..%g", FWINDOWMIN, FWINDOWMAX);
    MSG(line);

    WindowSettings settings;
    settings.windowMin = FWINDOWMIN;
    settings.windowMax = FWINDOWMAX;
    settings.slope = FHDR.SCL_SLOPE;
    settings.inter = FHDR.SCL_INTER;
    settings.fusedCodes = fusedCodes_;
    settings.tableName = tableName;
    settings.opacity = opacity;
    settings.opacityMax = opacityMax;
    if (FHDR.DATATYPE == kNiftiUInt8) {
        windowVoxels(FRAWVOLBYTES.data(), std::min(count, FRAWVOLBYTES.size()), uint8CodeTable(settings),
                     FVOLRGBA.data(), threads);
        return;
    }
    if (!codeTable_) codeTable_ = std::make_unique<Int16CodeTable>();
    int16CodeTable(settings, *codeTable_);
    windowVoxels(rawVoxels16_.data(), std::min(count, rawVoxels16_.size()), *codeTable_, FVOLRGBA.data(), threads);
}

void TNIfTI::GPULOADDONE() { FVOLRGBA = TRGBAs(); }

}  // namespace qv::gpu
