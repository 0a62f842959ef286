// The per-voxel curve work shared by the program and its workers: fit windows, the
// gamma-variate fit and the FFT deconvolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "perfusion/VoxelCurves.h"

namespace qv {
namespace {

std::vector<float> gammaCurve(int32_t T, double t0, double amplitude, double alpha, double beta, int32_t zeroFrom) {
    std::vector<float> c(static_cast<std::size_t>(T), 0.0f);
    for (int32_t t = 0; t < std::min(T, zeroFrom); ++t) {
        const double u = t - t0;
        if (u > 0) c[static_cast<std::size_t>(t)] = static_cast<float>(amplitude * std::pow(u, alpha) * std::exp(-u / beta));
    }
    return c;
}

TEST(VoxelCurves, TransformLengths) {
    const std::pair<int32_t, int32_t> cases[] = {{1, 32}, {16, 32}, {17, 64}, {40, 128}, {64, 128}, {65, 256}, {4096, 8192}};
    for (auto [T, N] : cases) EXPECT_EQ(transformLength(T), N) << T;
}

// A curve that is the exact discrete convolution of the arterial curve with a box of m frames
// deconvolves to the box: area over peak m.
TEST(VoxelCurves, BoxConvolutionDeconvolvesToItsLength) {
    const int32_t T = 40;
    const std::vector<float> aif = gammaCurve(T, 3, 50, 2.0, 1.5, 24);
    const ArterialSpectrum spectrum = arterialSpectrum(aif);
    for (int32_t m : {1, 3, 6, 9}) {
        std::vector<float> curve(T, 0.0f);
        for (int32_t t = 0; t < T; ++t) {
            double sum = 0;
            for (int32_t k = 0; k < m && k <= t; ++k) sum += aif[static_cast<std::size_t>(t - k)];
            curve[static_cast<std::size_t>(t)] = static_cast<float>(0.05 * sum);
        }
        const float peak = *std::max_element(curve.begin(), curve.end());
        ASSERT_TRUE(deconvolveCurve(curve, spectrum, 0.0f));
        const float sum = std::accumulate(curve.begin(), curve.end(), 0.0f);
        const float max = *std::max_element(curve.begin(), curve.end());
        EXPECT_NEAR(sum / max, float(m), 1e-3f) << m;
        EXPECT_NEAR(max, peak, 1e-3f * peak) << "scaled to the curve's peak";
        for (int32_t t = m; t < T; ++t) EXPECT_NEAR(curve[static_cast<std::size_t>(t)], 0.0f, 1e-3f * peak);
    }
}

TEST(VoxelCurves, DeconvolutionStartsAtTheArrivalAndLeavesZeroCurves) {
    const int32_t T = 40;
    const std::vector<float> aif = gammaCurve(T, 3, 50, 2.0, 1.5, 24);
    const ArterialSpectrum spectrum = arterialSpectrum(aif);
    std::vector<float> curve(aif.begin(), aif.end());
    ASSERT_TRUE(deconvolveCurve(curve, spectrum, 10.0f));
    for (int32_t t = 0; t < 10; ++t) EXPECT_EQ(curve[static_cast<std::size_t>(t)], 0.0f);
    EXPECT_NEAR(curve[10], *std::max_element(aif.begin(), aif.end()), 1e-2f) << "a unit impulse at the arrival";
    std::vector<float> zeros(T, 0.0f);
    EXPECT_FALSE(deconvolveCurve(zeros, spectrum, 3.0f));
    EXPECT_EQ(zeros, std::vector<float>(T, 0.0f));
}

TEST(VoxelCurves, FitWindowRules) {
    struct Case {
        std::vector<float> curve;
        float ttp;
        int32_t baseline;
        int32_t start, end;
    };
    const Case cases[] = {
        // From the baseline on to 0.075 of the peak; from the peak to 0.33 of it.
        {{0, 0, 1, 5, 20, 100, 60, 40, 33, 10}, 5, 1, 4, 8},
        // A baseline later than the peak is the start itself.
        {{0, 10, 100, 50, 10, 0}, 2, 5, 5, 4},
        // A curve that never comes down: the end is T.
        {{0, 20, 100, 90, 80}, 2, 0, 1, 5},
    };
    for (const Case& c : cases) {
        const FitWindow w = gammaFitWindow(c.curve, c.ttp, c.baseline);
        EXPECT_EQ(w.start, c.start);
        EXPECT_EQ(w.end, c.end);
    }
}

TEST(VoxelCurves, FitRecoversAGammaVariateAndKeepsZeroCurves) {
    const int32_t T = 40;
    const std::vector<float> truth = gammaCurve(T, 6, 0.5, 4.0, 1.5, T);
    std::vector<float> curve = truth;
    const float ttp = static_cast<float>(std::max_element(truth.begin(), truth.end()) - truth.begin());
    EXPECT_EQ(fitVoxelCurve(curve, ttp, 3), CurveFit::Fitted);
    const FitWindow w = gammaFitWindow(truth, ttp, 3);
    const float peak = *std::max_element(truth.begin(), truth.end());
    for (int32_t t = 0; t < T; ++t) {
        if (t < w.start - 1) {
            EXPECT_EQ(curve[static_cast<std::size_t>(t)], 0.0f) << t;
        } else {
            EXPECT_NEAR(curve[static_cast<std::size_t>(t)], truth[static_cast<std::size_t>(t)], 0.02f * peak) << t;
        }
    }
    std::vector<float> zeros(T, 0.0f);
    EXPECT_EQ(fitVoxelCurve(zeros, 0, 3), CurveFit::Zeroed);
    EXPECT_EQ(zeros, std::vector<float>(T, 0.0f));
}

}  // namespace
}  // namespace qv
