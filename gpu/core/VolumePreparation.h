#pragma once
// The voxels of one viewport's 3D volume, taken from its slot as explicit values: one time
// frame, every second voxel in fast display, and with a fusion overlay the two-band codes
// (base 0..1024, overlay 1024..2048); then the value range and the automatic window from the
// histogram. Console lines as the 3D path writes them.
#include <cstdint>
#include <vector>

#include "gpu/core/NiftiHeader.h"
#include "gpu/core/PixelTypes.h"
#include "viewer/core/state/VolumeData.h"

namespace qv::gpu {

// What the preparation reads of a viewport.
struct SlotFrame {
    const VolumeData* slot = nullptr;     // VISUALVOL of the viewport
    const VolumeData* overlay = nullptr;  // its FUSEDVOL when that is loaded, else none
    int32_t frame = 0;                    // from 0; clamped to the slot's frames
    int32_t threshold = 0;                // LOWDISPTHR: base voxels at or below it get code 0
    bool fastDisplay = false;
    int threads = 1;
    // False: a frame read as it is (no fusion, no fast display) is counted but not copied, and
    // the voxels stay empty.
    bool copyPlainFrame = true;
};

// How often each 16-bit value occurs, at index value + 32768.
using ValueCounts = std::vector<uint64_t>;

struct PreparedVoxels {
    TNIFTIHDR header;  // DIM[1..3] 0 when the slot has no voxels for the frame
    TInt16s voxels;    // x fastest, then y, then z
    ValueCounts counts;
    bool fusedCodes = false;
};

// The header keeps the fields of `previous` that a slot does not set. An overlay whose
// dimensions differ from the base's is left out (the volume is prepared unfused). `storage`
// (the previous voxels) is written over when it has the new volume's size, as after a change
// of time frame or of the voxels, which spares mapping hundreds of megabytes anew.
PreparedVoxels prepareSlotFrame(const SlotFrame& input, const TNIFTIHDR& previous, TInt16s&& storage = {});

// Fast display halves a dimension to the nearest whole number, halves to even; 1 stays 1.
int32_t fastDisplayHalf(int32_t n);
// Every second voxel of an RGBA volume along each axis, as fast display samples a series.
TRGBAs halvedVolume(const TRGBAs& voxels, const TVec3i& dims, TVec3i& halvedDims);

// The placeholder shown before any series: an n³ pattern of three sine sheets in a 4-voxel
// empty border, as bytes 0..255.
TUInt8s MAKEBORG(int32_t n);

struct VoxelRange {
    float FMIN = 0, FMAX = 0;                // scaled lowest and highest voxel
    float FAUTOBALMIN = 0, FAUTOBALMAX = 0;  // the automatic window: 1 % cut at each end
};

// Over 16-bit voxels given by their counts (a 4096-bin histogram of the range) and over bytes
// (256 bins by value). No voxels give the range and window 0..0.
VoxelRange INITINT16(const ValueCounts& counts, float slope, float inter);
VoxelRange INITUINT8(const TUInt8s& voxels, float slope, float inter);

}  // namespace qv::gpu
