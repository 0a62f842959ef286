// The per-voxel curve work shared by the program and its workers: fit windows and the
// gamma-variate fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
