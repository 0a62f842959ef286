#pragma once
// The per-voxel gamma-variate fit of one concentration curve. The program's own loop and the
// worker programs call exactly these functions, so both give the same maps (the deconvolution
// of one curve is in CurveDeconvolution.h).
#include <cstdint>
#include <span>


namespace qv {

// The fit window of a concentration curve, in vector indices (index I is frame I − 1):
// start at the first frame from `baseline` on, not later than the time to peak, whose value
// reaches 0.075 of the peak; end at the first frame from the peak on whose value is at most
// 0.33 of the peak, or T.
struct FitWindow {
    int32_t start = 0;
    int32_t end = 0;
};
FitWindow gammaFitWindow(std::span<const float> curve, float ttp, int32_t baseline);

// How a fit ended.
enum class CurveFit {
    Fitted,    // the curve is the fitted gamma variate from the window start on, 0 before
    Zeroed,    // a fitted parameter was exactly 0: the curve is all 0
    Unfitted,  // the fit failed (error code, arithmetic fault, non-finite value): unchanged
};

// Fits the gamma variate (simplex, parameters bounded to 0..1000, at most 1000 iterations,
// tolerance 1e-4) to the curve over the window and writes the fitted curve back. A fit that
// ends at its iteration limit counts as fitted: it is close to its optimum, while the noisy
// unfitted curve would inflate the transit time. An all-zero curve stays as it is.
CurveFit TIRELO(std::span<float> curve, int32_t battime, int32_t returntime);

// The concentration curve of one voxel from its signal (S(t) − S(0)), its window and its fit.
CurveFit fitVoxelCurve(std::span<float> curve, float ttp, int32_t baseline);

}  // namespace qv
