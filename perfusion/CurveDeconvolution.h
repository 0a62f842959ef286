#pragma once
// The per-voxel deconvolution of a concentration curve by the arterial input. The program's own
// loop and the worker programs call exactly these functions, so both give the same maps.
#include <cstdint>
#include <span>
#include <vector>

#include "numerics/MathTypes.h"

namespace qv {

// FFT length for T frames: 32 when 2T ≤ 32, else the smallest power of two of at least 2T.
int32_t transformLength(int32_t T);

// The spectrum of the arterial input, zero-padded to the transform length.
struct ArterialSpectrum {
    int32_t N = 0;
    TCompVector FA;
};
ArterialSpectrum arterialSpectrum(std::span<const float> aif);

// Replaces the curve by its deconvolution: the magnitude of the inverse transform of
// FC·conj(FA)/|FA|² (0 where |FA|², in single precision, is 0), shifted to start at the
// rounded bolus arrival, scaled so that its largest real part equals the curve's largest value.
// An all-zero curve, and a curve whose deconvolution has no usable scale or a non-finite value,
// stay as they are. Returns true when the curve was replaced.
bool deconvolveCurve(std::span<float> curve, const ArterialSpectrum& arterial, float bat);

}  // namespace qv
