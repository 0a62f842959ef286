#include "perfusion/VoxelCurves.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/ArithmeticFault.h"
#include "numerics/GammaFit.h"
#include "numerics/NonlinearFit.h"

namespace qv {

namespace {

bool allZero(std::span<const float> curve) {
    return std::all_of(curve.begin(), curve.end(), [](float v) { return v == 0.0f; });
}

}  // namespace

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

CurveFit TIRELO(std::span<float> curve, int32_t battime, int32_t returntime) {
    if (allZero(curve)) return CurveFit::Zeroed;
    const int32_t T = static_cast<int32_t>(curve.size());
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
    // A window outside the curve's indices cannot be fitted.
    const int32_t lb = std::max(battime, 0);
    const int32_t ub = std::min(returntime, T);
    if (lb >= ub) return CurveFit::Unfitted;
    try {
        GAMMAFIT(X, Y, lb, ub, 1000, 1e-4, B, V);
    } catch (const ArithmeticFault&) {
        return CurveFit::Unfitted;
    }
    const int32_t code = MATHERR();
    if (code != OPTOK && code != OPTNONCONV) return CurveFit::Unfitted;
    if (B[1] == 0.0 || B[2] == 0.0 || B[3] == 0.0 || B[4] == 0.0) {
        std::fill(curve.begin(), curve.end(), 0.0f);
        return CurveFit::Zeroed;
    }
    std::vector<float> fitted(curve.size(), 0.0f);
    try {
        FaultCheck check("GAMMAFIT_FUNC");
        for (int32_t j = std::max(lb, 1); j <= T; ++j) fitted[static_cast<std::size_t>(j - 1)] = static_cast<float>(GAMMAFIT_FUNC(X[j], B));
        check.Finish();
    } catch (const ArithmeticFault&) {
        return CurveFit::Unfitted;
    }
    if (!std::all_of(fitted.begin(), fitted.end(), [](float v) { return std::isfinite(v); })) return CurveFit::Unfitted;
    std::copy(fitted.begin(), fitted.end(), curve.begin());
    return CurveFit::Fitted;
}

CurveFit fitVoxelCurve(std::span<float> curve, float ttp, int32_t baseline) {
    const FitWindow w = gammaFitWindow(curve, ttp, baseline);
    return TIRELO(curve, w.start, w.end);
}

}  // namespace qv
