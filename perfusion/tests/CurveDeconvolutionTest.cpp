// Deconvolution of concentration curves by the arterial input, and the blood volume, flow and
// transit time computed from the curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <filesystem>
#include <sstream>

#include "perfusion/CurveDeconvolution.h"
#include "perfusion/Deconvolution.h"
#include "perfusion/MapExport.h"
#include "perfusion/PerfusionMaps.h"
#include "support/PerfusionPhantom.h"

namespace qv {
namespace {

using test::gammaCurve;

TEST(CurveDeconvolution, TransformLengths) {
    const std::pair<int32_t, int32_t> cases[] = {{1, 32}, {16, 32}, {17, 64}, {40, 128}, {64, 128}, {65, 256}, {4096, 8192}};
    for (auto [T, N] : cases) EXPECT_EQ(transformLength(T), N) << T;
}

// A curve that is the exact discrete convolution of the arterial curve with a box of m frames
// deconvolves to the box: area over peak m.
TEST(CurveDeconvolution, BoxConvolutionDeconvolvesToItsLength) {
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

// The phantom's tissue as indicator dilution models it, over a series long enough to hold its
// whole passage: its area is the blood volume ratio times the artery's, and it deconvolves by
// the artery to its residue function, whose area over peak over whole frames is the mean
// transit time to within about half a frame (the residue starts between frames): the truth the
// maps are measured against.
TEST(CurveDeconvolution, PhantomResidueTissueHasItsVolumeAndTransitTime) {
    test::Phantom phantom;
    phantom.config = test::PhantomConfig::residueTissue();
    phantom.config.T = 160;
    const test::PhantomBlock& artery = phantom.config.blocks.back();
    ASSERT_TRUE(artery.artery);
    const std::vector<double> a = phantom.enhancement(artery);
    const ArterialSpectrum spectrum = arterialSpectrum(std::vector<float>(a.begin(), a.end()));
    const double arterialArea = std::accumulate(a.begin(), a.end(), 0.0);
    for (std::size_t i = 0; i + 1 < phantom.config.blocks.size(); ++i) {
        const test::PhantomBlock& b = phantom.config.blocks[i];
        const std::vector<double> e = phantom.enhancement(b);
        EXPECT_NEAR(std::accumulate(e.begin(), e.end(), 0.0) / arterialArea, b.k, 1e-3 * b.k) << i;
        std::vector<float> curve(e.begin(), e.end());
        ASSERT_TRUE(deconvolveCurve(curve, spectrum, 0.0f));
        const double areaOverPeak = std::accumulate(curve.begin(), curve.end(), 0.0) /
                                    *std::max_element(curve.begin(), curve.end());
        EXPECT_NEAR(areaOverPeak, phantom.transitTime(b), 0.6) << i;
    }
}

TEST(CurveDeconvolution, DeconvolutionStartsAtTheArrivalAndLeavesZeroCurves) {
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

// The SVD deconvolution solves the lower-triangular convolution exactly and leaves the curves
// in the scratch folder.
TEST(CurveDeconvolution, SvdRecoversABoxAndWritesTheCurves) {
    test::TempFolder dir;
    HemoraState state;
    std::ostringstream out;
    state.out = &out;
    state.APPFOLDERPATH = dir.path().string() + "/";
    const int32_t T = 20;
    VolumeSlot& s = state.VISUALVOL[4];
    s.XDIM = s.YDIM = s.ZDIM = 1;
    s.TDIM = T;
    state.VLOWDISPTHR = 0;
    state.VHIGHDISPTHR = 2048;
    state.DCMIMPORTBUFFER.assign(T, 40);
    for (int32_t t = 0; t < T; ++t) {
        const double u = t + 1.0;
        state.AIFBUFF.push_back(static_cast<float>(20.0 * u * u * std::exp(-u / 2.0)));
    }
    const int32_t m = 4;
    for (int32_t t = 0; t < T; ++t) {
        float sum = 0;
        for (int32_t k = 0; k < m && k <= t; ++k) sum += state.AIFBUFF[static_cast<std::size_t>(t - k)];
        state.CMTBUFF.push_back(sum);
    }
    SVDDECONV(state, 4);
    for (int32_t t = 0; t < T; ++t) EXPECT_NEAR(state.CMTBUFF[static_cast<std::size_t>(t)], t < m ? 1.0f : 0.0f, 1e-4f) << t;
    EXPECT_EQ(std::filesystem::file_size(state.scratchFolder / "deconv.img"), T * sizeof(float));
    EXPECT_EQ(out.str(), "Deconvolving Data...\nDone\n");
    EMPTYTEMPDIR(state);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Temp"));
}

// One voxel per case: the sum of its fitted curve, then its deconvolved curve.
TEST(CurveDeconvolution, BloodVolumeFlowAndTransitTimeRules) {
    struct Case {
        float fittedSum;
        std::vector<float> deconvolved;
        float cbv, cbf, mtt;
    };
    const std::vector<float> flat(8, 10.0f);                       // sum 80, maximum 10
    const std::vector<float> spike = {100, 0, 0, 0, 0, 0, 0, 0};  // sum 100, maximum 100
    // Arterial sum 100; CTTR 1 s.
    const Case cases[] = {
        {50, flat, 35.25641f, 264.42308f, 8.0f},     // half the arterial sum
        {200, flat, 0, 0, 0},                        // CBV above 100 becomes 0
        {-50, flat, 0, 0, 0},                        // negative CBV becomes 0
        {50, spike, 35.25641f, 500, 4.2307692f},     // CBF above 500 is held at 500
        {50, std::vector<float>(8, 0.0f), 35.25641f, 0, 0},  // a zero deconvolved curve: no flow
    };
    for (const Case& c : cases) {
        HemoraState state;
        std::ostringstream out;
        state.out = &out;
        VolumeSlot& s = state.VISUALVOL[4];
        s.XDIM = s.YDIM = s.ZDIM = 1;
        s.TDIM = 8;
        state.VHIGHDISPTHR = 2048;
        state.DCMIMPORTBUFFER.assign(8, 40);
        state.AIFBUFF = {60, 40, 0, 0, 0, 0, 0, 0};
        state.OVERALLMAX = 60;
        state.CMTBUFF.assign(8, 0.0f);
        state.CMTBUFF[0] = c.fittedSum;
        COMPUTECBV(state, 4);
        state.CMTBUFF = c.deconvolved;
        COMPUTECBF(state, 4);
        COMPUTEMTT(state, 4);
        EXPECT_NEAR(state.CBVBUFF[0], c.cbv, 1e-4f) << c.fittedSum;
        EXPECT_NEAR(state.CBFBUFF[0], c.cbf, 1e-3f) << c.fittedSum;
        EXPECT_NEAR(state.MTTBUFF[0], c.mtt, 1e-4f) << c.fittedSum;
        EXPECT_EQ(out.str(), "Computing CBV...Done\nComputing CBF...Done\nComputing MTT...Done\n");
    }
}

}  // namespace
}  // namespace qv
