// The per-voxel curve work shared by the program and its workers: fit windows and the
// gamma-variate fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <array>
#include <thread>

#include "perfusion/ArterialInput.h"
#include "perfusion/VoxelCurves.h"
#include "support/PerfusionPhantom.h"

namespace qv {
namespace {

using test::gammaCurve;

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

// Both layouts of the same voxel give the same curve: the program's frame-major series (frames
// a volume apart) and a worker's slab (frames a slice apart).
TEST(VoxelCurves, CurveFromEitherLayout) {
    const std::vector<int16_t> frameMajor = {100, -7, 130, -7, 90, -7};  // two voxels, three frames
    const std::vector<int16_t> slab = {100, 130, 90};
    std::vector<float> a(3), b(3);
    concentrationCurve(frameMajor.data(), 2, a);
    concentrationCurve(slab.data(), 1, b);
    EXPECT_EQ(a, (std::vector<float>{0, 30, -10}));
    EXPECT_EQ(a, b);
}

// The write-back rule shared by both paths, over every way a fit can end.
TEST(VoxelCurves, WriteBackRule) {
    const std::vector<float> measured = {0, 0, 3, 9, 20, 12, 6, 2};
    const FitWindow window{3, 8};
    const std::array<double, 4> good = {1.0, 1.5, 2.0, 1.2};
    struct Case {
        GammaFitResult fit;
        CurveFit outcome;
    };
    const Case cases[] = {
        {{FitEnd::Converged, good}, CurveFit::Fitted},
        {{FitEnd::IterationLimit, good}, CurveFit::Fitted},
        {{FitEnd::Failed, good}, CurveFit::Unfitted},
        {{FitEnd::Converged, {1.0, 0.0, 2.0, 1.2}}, CurveFit::Zeroed},
        // Values that overflow single precision: the measured curve is kept.
        {{FitEnd::Converged, {1e30, 0.5, 40.0, 1000.0}}, CurveFit::Unfitted},
    };
    for (const Case& c : cases) {
        std::vector<float> curve = measured;
        ASSERT_EQ(writeBackFit(curve, window, c.fit), c.outcome);
        for (std::size_t t = 0; t < curve.size(); ++t) {
            float expected = measured[t];
            if (c.outcome == CurveFit::Zeroed) expected = 0.0f;
            if (c.outcome == CurveFit::Fitted) {
                const double u = double(t) - good[1];
                expected = t + 1 < std::size_t(window.start) || u <= 0
                               ? 0.0f
                               : static_cast<float>(good[0] * std::pow(u, good[2]) * std::exp(-u / good[3]));
            }
            EXPECT_NEAR(curve[t], expected, 1e-5f * std::max(1.0f, std::fabs(expected))) << t;
        }
    }
}

// One voxel never ends the run: odd curves come back finite, fitted or as they were.
TEST(VoxelCurves, OddCurvesNeverFailTheRun) {
    const std::vector<std::vector<float>> curves = {
        {0, 0, 0, 30000, 0, 0, 0, 0, 0, 0},              // a single spike
        {0, -5, -20, -40, -30, -10, -2, 0, 0, 0},         // a dip
        {0, 7, 7, 7, 7, 7, 7, 7, 7, 7},                   // a step that stays up
        {0, 32767, -32768, 32767, -32768, 32767, 0, 0, 0, 0},  // the widest alternation
        {0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (std::vector<float> curve : curves) {
        const std::vector<float> before = curve;
        const float ttp = static_cast<float>(std::max_element(curve.begin(), curve.end()) - curve.begin());
        CurveFit outcome{};
        ASSERT_NO_THROW(outcome = fitVoxelCurve(curve, ttp, 1));
        for (float v : curve) EXPECT_TRUE(std::isfinite(v));
        if (outcome == CurveFit::Unfitted) {
            EXPECT_EQ(curve, before);
        }
    }
}

// The arterial fit must not depend on what ran before it in the same thread: a voxel fit
// leaves its own optimiser chosen.
TEST(VoxelCurves, ArterialFitIsTheSameAfterVoxelFits) {
    const auto arterialFit = [](bool afterVoxelFit) {
        std::vector<float> result;
        std::thread([&] {
            HemoraState state;
            state.VISUALVOL[4].TDIM = 30;
            state.AIFBUFF = gammaCurve(30, 4.2, 40, 2.5, 1.6, 30);
            for (std::size_t t = 0; t < state.AIFBUFF.size(); ++t) state.AIFBUFF[t] += (t % 3 == 0) ? 3.0f : -1.5f;
            if (afterVoxelFit) (void)fitGammaVariate(gammaCurve(30, 2, 10, 3, 2, 30), {3, 20});
            GAMMAFITAIF(state, 4, 16, 4);
            result = state.AIFBUFF;
        }).join();
        return result;
    };
    EXPECT_EQ(arterialFit(true), arterialFit(false));
}

}  // namespace
}  // namespace qv
