#pragma once
// Dravik's work on one slab: every curve that is not all zero deconvolved by the arterial
// curve, with the perfusion program's own per-voxel function.
#include <span>

#include "workers/WorkerFiles.h"

namespace qv {

// Frame counts above this have no transform length.
inline constexpr int32_t kMaxDeconvolutionFrames = 4096;

// curves in slab order, replaced in place; bat per voxel; aif of T values. Each voxel's curve
// is its own, so the share's threads split the rows and the result is the same for any number
// of them.
void deconvolveSlab(const SlabShape& shape, std::span<float> curves, std::span<const float> bat,
                    std::span<const float> aif, const ProcessorShare& share);

}  // namespace qv
