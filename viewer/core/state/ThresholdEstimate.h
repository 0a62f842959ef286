#pragma once
// A lower threshold for masking a slot, estimated from a coarse sample of its first frame, and
// the local-maximum search of a curve. The viewer offers both; no command of its own uses them.
#include <cstdint>
#include <vector>

#include "viewer/core/state/VolumeData.h"

namespace qv {

// round(round(round(m) x 0.2) x 0.66), halves to even, where m is the mean of the non-zero
// absolute values sampled every h voxels along each axis of the first frame (h = 2 for slices
// of at most 16,384 pixels, else trunc(XDIM / 64)). A single largest sample is left out of the
// mean. The step is at least 1 (a slot narrower than 64 columns with larger slices would
// otherwise give a step of 0), and a slot with no sample gives 0.
int32_t MaskCompute(const VolumeData& slot);

// The indices k in 2 .. H-2 of a curve with highest index H whose value is strictly greater
// than the values at k-2, k-1, k+1 and k+2, in increasing order, at most 16,777,216 of them;
// returns their number. With smoothing the values are first those of the curve convolved with
// the three weights exp(-d^2 / 8) / (8 pi), d = -1, 0, 1, normalised by their sum, and the
// first and last values are 0.
int32_t LOCALMAXINDEX(const std::vector<float>& BUFFERTOSEARCH, std::vector<int32_t>& LOCALMAXBUFFERIND,
                      bool ENABLESMOOTHING);

}  // namespace qv
