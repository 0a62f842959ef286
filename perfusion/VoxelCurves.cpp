/*
 * Turns one voxel's signal into a concentration curve and replaces that curve by its gamma-variate
 * model. fitVoxelCurve chooses the window and passes it to TIRELO, which fits first and then
 * writes back through writeBackFit and writeFittedModel. The curve is input and output in one, so
 * window and fit are both taken from the measured values before anything is overwritten.
 */
#include "perfusion/VoxelCurves.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/ArithmeticFault.h"
#include "numerics/GammaFit.h"
#include "numerics/MathTypes.h"
#include "numerics/NonlinearFit.h"

namespace qv {

namespace {

// An empty curve counts as all zero too, so it is never fitted.
bool allZero(std::span<const float> curve) {
    return std::all_of(curve.begin(), curve.end(), [](float v) { return v == 0.0f; });
}

// The window clipped to the curve's vector indices 0..T.
FitWindow clipped(FitWindow w, int32_t T) { return {std::max(w.start, 0), std::min(w.end, T)}; }

}  // namespace

void concentrationCurve(const int16_t* signal, std::size_t frameStride, std::span<float> curve) {
    const int16_t s0 = signal[0];
    // The subtraction is done in int, so two 16-bit values cannot overflow it.
    for (std::size_t t = 0; t < curve.size(); ++t) curve[t] = static_cast<float>(signal[t * frameStride] - s0);
}

FitWindow gammaFitWindow(std::span<const float> curve, float ttp, int32_t baseline) {
    const int32_t T = static_cast<int32_t>(curve.size());
    const int32_t peakFrame = std::clamp(static_cast<int32_t>(std::nearbyint(ttp)), 0, std::max(0, T - 1));
    const float peak = T > 0 ? curve[static_cast<std::size_t>(peakFrame)] : 0.0f;
    const long double low = 0.075L * peak;
    int32_t b = baseline;
    while (b <= ttp && b < T && b >= 0 && curve[static_cast<std::size_t>(b)] < low) ++b;
    const long double high = 0.33L * peak;
    int32_t r = peakFrame;
    while (r < T && curve[static_cast<std::size_t>(r)] > high) ++r;
    return {b, r};
}

GammaFitResult fitGammaVariate(std::span<const float> curve, FitWindow window) {
    GammaFitResult result;
    const int32_t T = static_cast<int32_t>(curve.size());
    const FitWindow w = clipped(window, T);
    // A window outside the curve's indices cannot be fitted, nor can a curve without signal.
    if (w.start >= w.end || allZero(curve)) return result;
    SETOPTALGO(NL_SIMP);
    SETMAXPARAM(4);
    for (uint8_t i = 1; i <= 4; ++i) SETPARAMBOUNDS(i, 0, 1000);
    TVector X, Y, B;
    TMatrix V;
    DIMVECTOR(X, T);
    DIMVECTOR(Y, T);
    for (int32_t i = 1; i <= T; ++i) {
        X[i] = i - 1;
        Y[i] = curve[static_cast<std::size_t>(i - 1)];
    }
    DIMVECTOR(B, 4);
    DIMMATRIX(V, 4, 4);
    try {
        GAMMAFIT(X, Y, w.start, w.end, 1000, 1e-4, B, V);
    } catch (const ArithmeticFault&) {
        return result;
    }
    const int32_t code = MATHERR();
    // A fault and a rejected code both return before B is copied, so a failed result carries the
    // default zeros.
    if (code != OPTOK && code != OPTNONCONV) return result;
    result.end = code == OPTOK ? FitEnd::Converged : FitEnd::IterationLimit;
    for (std::size_t i = 0; i < 4; ++i) result.B[i] = B[static_cast<int32_t>(i) + 1];
    return result;
}

CurveFit writeBackFit(std::span<float> curve, FitWindow window, const GammaFitResult& fit) {
    if (allZero(curve)) return CurveFit::Zeroed;
    // Must come before the zero-parameter test: a failed fit has B all 0 and would otherwise wipe
    // the measured curve.
    if (fit.end == FitEnd::Failed) return CurveFit::Unfitted;
    if (std::any_of(fit.B.begin(), fit.B.end(), [](double b) { return b == 0.0; })) {
        std::fill(curve.begin(), curve.end(), 0.0f);
        return CurveFit::Zeroed;
    }
    return writeFittedModel(curve, window, fit);
}

CurveFit writeFittedModel(std::span<float> curve, FitWindow window, const GammaFitResult& fit) {
    if (fit.end == FitEnd::Failed) return CurveFit::Unfitted;
    const int32_t T = static_cast<int32_t>(curve.size());
    TVector B;
    DIMVECTOR(B, 4);
    for (std::size_t i = 0; i < 4; ++i) B[static_cast<int32_t>(i) + 1] = fit.B[i];
    // The curve is the model at vector indices start..T, that is frames start − 1 .. T − 1.
    std::vector<float> fitted(curve.size(), 0.0f);
    try {
        FaultCheck check("GAMMAFIT_FUNC");
        // Runs on to T, not to the window's end, so the model also replaces the tail that was left
        // out of the fit. With start 3, frames 0 and 1 stay 0 and frame 2 is the first model
        // value; starts 0 and 1 both begin at frame 0.
        for (int32_t j = std::max(clipped(window, T).start, 1); j <= T; ++j) {
            fitted[static_cast<std::size_t>(j - 1)] = static_cast<float>(GAMMAFIT_FUNC(j - 1, B));
        }
        check.Finish();
    } catch (const ArithmeticFault&) {
        return CurveFit::Unfitted;
    }
    // Tested after narrowing to float, since a finite double can become infinite there. The curve
    // is copied only once every value has passed.
    if (!std::all_of(fitted.begin(), fitted.end(), [](float v) { return std::isfinite(v); })) return CurveFit::Unfitted;
    std::copy(fitted.begin(), fitted.end(), curve.begin());
    return CurveFit::Fitted;
}

CurveFit TIRELO(std::span<float> curve, int32_t battime, int32_t returntime) {
    const FitWindow window{battime, returntime};
    return writeBackFit(curve, window, fitGammaVariate(curve, window));
}

CurveFit fitVoxelCurve(std::span<float> curve, float ttp, int32_t baseline) {
    const FitWindow window = gammaFitWindow(curve, ttp, baseline);
    return TIRELO(curve, window.start, window.end);
}

}  // namespace qv
