/*
 * Divides a voxel's curve by the arterial curve in the frequency domain. arterialSpectrum is
 * computed once and then serves any number of deconvolveCurve calls, which take their transform
 * length from it. The voxel curves should therefore have the same number of frames as the arterial
 * one.
 */
#include "perfusion/CurveDeconvolution.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/Fft.h"

namespace qv {

namespace {

bool allZero(std::span<const float> curve) {
    return std::all_of(curve.begin(), curve.end(), [](float v) { return v == 0.0f; });
}

}  // namespace

// Twice the frame count leaves room for zero padding, so the circular transform does not fold one
// end of a curve onto the other. 16 frames give 32 and 45 frames give 128; doubling stops at 8192.
int32_t transformLength(int32_t T) {
    int32_t n = 32;
    while (n < 2 * T && n < 8192) n *= 2;
    return n;
}

ArterialSpectrum arterialSpectrum(std::span<const float> aif) {
    ArterialSpectrum a;
    a.N = transformLength(static_cast<int32_t>(aif.size()));
    TCompVector in;
    // The second argument is the last index, so N - 1 gives N elements counted from 0.
    DIMCOMPVECTOR(in, a.N - 1);
    DIMCOMPVECTOR(a.FA, a.N - 1);
    for (int32_t k = 0; k < a.N; ++k) in[k] = {k < static_cast<int32_t>(aif.size()) ? aif[static_cast<std::size_t>(k)] : 0.0, 0.0};
    FFT(a.N, in, a.FA);
    return a;
}

bool deconvolveCurve(std::span<float> curve, const ArterialSpectrum& arterial, float bat) {
    if (allZero(curve)) return false;
    const int32_t T = static_cast<int32_t>(curve.size());
    const int32_t N = arterial.N;
    TCompVector c, fc, q, r;
    DIMCOMPVECTOR(c, N - 1);
    DIMCOMPVECTOR(fc, N - 1);
    DIMCOMPVECTOR(q, N - 1);
    DIMCOMPVECTOR(r, N - 1);
    for (int32_t k = 0; k < N; ++k) c[k] = {k < T ? curve[static_cast<std::size_t>(k)] : 0.0, 0.0};
    FFT(N, c, fc);
    for (int32_t k = 0; k < N; ++k) {
        const Complex fa = arterial.FA[k];
        const float d = static_cast<float>(fa.X * fa.X + fa.Y * fa.Y);
        if (d != 0.0f) {
            q[k] = {(fa.X * fc[k].X + fa.Y * fc[k].Y) / d, (fa.X * fc[k].Y - fa.Y * fc[k].X) / d};
        } else {
            q[k] = {0.0, 0.0};
        }
    }
    IFFT(N, q, r);
    const float maxPeak = *std::max_element(curve.begin(), curve.end());
    float maxPeakFft = static_cast<float>(r[0].X);
    for (int32_t k = 1; k < N; ++k) maxPeakFft = std::max(maxPeakFft, static_cast<float>(r[k].X));
    const float scale = maxPeak / maxPeakFft;
    // A zero peak has already made the scale infinite or NaN by now; it is rejected here before
    // anything is multiplied by it.
    if (maxPeakFft == 0.0f || !std::isfinite(scale)) return false;
    std::vector<float> out(curve.size(), 0.0f);
    // An arrival of 7.6 rounds to 8: frames 0 to 7 stay 0 and frame 8 takes r[0].
    const int32_t p = static_cast<int32_t>(std::nearbyint(bat));
    for (int32_t t = std::max(p, 0); t < T; ++t) {
        const double magnitude = std::sqrt(r[t - p].X * r[t - p].X + r[t - p].Y * r[t - p].Y);
        out[static_cast<std::size_t>(t)] = static_cast<float>(magnitude * scale);
    }
    if (!std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); })) return false;
    // Copied only after the whole result proved finite, so a rejected curve keeps its old values.
    std::copy(out.begin(), out.end(), curve.begin());
    return true;
}

}  // namespace qv
