#pragma once
// The per-voxel gamma-variate fit of one concentration curve, one function per stage: the
// curve, its fit window, the fit, and the write-back of the fitted curve. The program's own
// loop and the worker programs call exactly these functions, so both give the same maps (the
// deconvolution of one curve is in CurveDeconvolution.h).
//
// The fit uses the numerical library's optimiser settings, which hold per thread: the fit
// stage selects them itself (simplex, four parameters bounded to 0..1000) on every call.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qv {

// Stage 1: the concentration curve S(t) − S(0) of one voxel, in single precision. The voxel's
// frame values lie `frameStride` elements apart from `signal` on: the volume size in the
// program's frame-major series, the slice size in a worker's slab.
void concentrationCurve(const int16_t* signal, std::size_t frameStride, std::span<float> curve);

// Stage 2: the fit window, in vector indices (index I is frame I − 1): start at the first frame
// from `baseline` on, not later than the time to peak, whose value reaches 0.075 of the peak;
// end at the first frame from the peak on whose value is at most 0.33 of the peak, or T.
struct FitWindow {
    int32_t start = 0;
    int32_t end = 0;
};
FitWindow gammaFitWindow(std::span<const float> curve, float ttp, int32_t baseline);

// How a fit ended.
enum class FitEnd {
    Converged,       // the optimiser met its tolerance
    IterationLimit,  // it stopped at its iteration limit, close to its optimum
    Failed,          // any other error code, an arithmetic fault, or a window outside the curve
};

// Stage 3: the gamma-variate fit of the curve over the window (simplex, parameters bounded
// to 0..1000, at most 1000 iterations, tolerance 1e-4). An all-zero curve is not fitted.
struct GammaFitResult {
    FitEnd end = FitEnd::Failed;
    std::array<double, 4> B{};  // B1..B4 of the gamma variate
};
GammaFitResult fitGammaVariate(std::span<const float> curve, FitWindow window);

// How a voxel's curve came out.
enum class CurveFit {
    Fitted,    // the curve is the fitted gamma variate from frame window.start − 1 on, 0 before
    Zeroed,    // a fitted parameter was exactly 0: the curve is all 0 (an all-zero curve stays so)
    Unfitted,  // unchanged: the fit failed, or a fitted value was not finite
};

// Stage 4: the one write-back rule of both paths. A fit that converged or stopped at its
// iteration limit replaces the curve (a noisy unfitted curve would inflate the transit time far
// more than a fit near its optimum); any other end keeps the curve as it is.
CurveFit writeBackFit(std::span<float> curve, FitWindow window, const GammaFitResult& fit);

// The part of stage 4 without the zero-parameter test, for the worker's logarithmic curves,
// which skip it: the fitted model over the curve (Fitted), or the curve unchanged (Unfitted)
// when the fit failed or the model faults or is not finite.
CurveFit writeFittedModel(std::span<float> curve, FitWindow window, const GammaFitResult& fit);

// Stages 3 and 4 over the vector indices battime..returntime.
CurveFit TIRELO(std::span<float> curve, int32_t battime, int32_t returntime);

// Stages 2 to 4 for a curve formed by stage 1.
CurveFit fitVoxelCurve(std::span<float> curve, float ttp, int32_t baseline);

}  // namespace qv
