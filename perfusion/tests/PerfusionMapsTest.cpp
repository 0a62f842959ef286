// The perfusion values on the synthetic series, computed in this process: arterial input,
// blood volume, flow and transit time against the phantom's closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <cmath>
#include <sstream>

#include "perfusion/PipelineDriver.h"
#include "perfusion/SeriesOrdering.h"
#include "support/PerfusionPhantom.h"

namespace qv {
namespace {

using test::PhantomBlock;

class PerfusionMaps : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempFolder;
        phantom_ = new test::Phantom(test::writePhantom(test::PhantomConfig::standard(), dir_->path()));
        state_ = new HemoraState;
        state_->out = &out_;
        state_->APPFOLDERPATH = phantom_->appFolder.string() + "/";
        state_->NBCPU = 1;
        state_->SERFILELST = readFileList(phantom_->indexFile.string());
        SORTDCMLISTBYPOS(*state_, state_->SERFILELST);
        preparePerfusionSeries(*state_);
        computePerfusionMaps(*state_);
    }
    static void TearDownTestSuite() {
        delete state_;
        delete phantom_;
        delete dir_;
    }

    // Half-size map indices of the voxels whose smoothing neighbourhood lies inside the block.
    static std::vector<std::size_t> interior(const PhantomBlock& b) {
        const VolumeSlot& s = state_->VISUALVOL[4];
        std::vector<std::size_t> v;
        for (int32_t z = 0; z < s.ZDIM; ++z)
            for (int32_t y = b.y0 / 2 + 3; y < (b.y0 + b.height) / 2 - 3; ++y)
                for (int32_t x = b.x0 / 2 + 3; x < (b.x0 + b.width) / 2 - 3; ++x)
                    v.push_back((static_cast<std::size_t>(z) * s.YDIM + y) * s.XDIM + x);
        return v;
    }
    static float median(const std::vector<float>& map, const PhantomBlock& b) {
        std::vector<float> v;
        for (std::size_t at : interior(b)) v.push_back(map[at]);
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    }
    static const PhantomBlock& block(int i) { return phantom_->config.blocks[static_cast<std::size_t>(i)]; }

    static test::TempFolder* dir_;
    static test::Phantom* phantom_;
    static HemoraState* state_;
    static std::ostringstream out_;
};
test::TempFolder* PerfusionMaps::dir_ = nullptr;
test::Phantom* PerfusionMaps::phantom_ = nullptr;
HemoraState* PerfusionMaps::state_ = nullptr;
std::ostringstream PerfusionMaps::out_;

TEST_F(PerfusionMaps, ArterialVoxelsAreTheArteriesAndTheirTimingIsExact) {
    const HemoraState& s = *state_;
    const VolumeSlot& v = s.VISUALVOL[4];
    std::vector<char> isArtery(static_cast<std::size_t>(v.volumeVoxels()), 0);
    for (std::size_t at : s.ARTERIALVOXELS) isArtery[at] = 1;
    std::size_t inArteries = 0;
    for (const PhantomBlock& b : phantom_->config.blocks) {
        if (!b.artery) continue;
        for (std::size_t at : interior(b)) EXPECT_TRUE(isArtery[at]) << "artery interior voxel left out";
        for (int32_t z = 0; z < v.ZDIM; ++z)
            for (int32_t y = b.y0 / 2; y < (b.y0 + b.height) / 2; ++y)
                for (int32_t x = b.x0 / 2; x < (b.x0 + b.width) / 2; ++x)
                    inArteries += isArtery[(static_cast<std::size_t>(z) * v.YDIM + y) * v.XDIM + x];
    }
    EXPECT_EQ(inArteries, s.ARTERIALVOXELS.size()) << "arterial voxels outside the arteries";

    // The design's arterial curve peaks at frame 10 and is below 0.95 of its peak before it;
    // the baseline is the frame before; the curve is back at a third of the peak at frame 15.
    const std::vector<double> e = phantom_->enhancement(block(4));
    const int32_t peak = static_cast<int32_t>(std::max_element(e.begin(), e.end()) - e.begin());
    ASSERT_EQ(peak, 10);
    EXPECT_EQ(s.AIFTTP, 10.0f);
    EXPECT_EQ(s.AIFBAT, 10.0f);
    EXPECT_EQ(s.USUALBAT, 9.0f);
    EXPECT_EQ(s.PERFOFFSET, 9);
    int32_t back = peak;
    while (e[static_cast<std::size_t>(back)] > 0.33 * e[10]) ++back;
    EXPECT_EQ(s.AIFRETURN, float(back));
    // The fitted arterial curve is the design's, within partial volume at the vessel walls.
    const double designArea = std::accumulate(e.begin(), e.end(), 0.0);
    const double area = std::accumulate(s.AIFBUFF.begin(), s.AIFBUFF.end(), 0.0);
    EXPECT_NEAR(area / designArea, 1.0, 0.05);
    EXPECT_NEAR(s.OVERALLMAX / e[10], 1.0, 0.05);
}

TEST_F(PerfusionMaps, BloodVolumeFollowsTheDesign) {
    const std::vector<float>& cbv = state_->CBVBUFF;
    const float b0 = median(cbv, block(0)), b1 = median(cbv, block(1)), b2 = median(cbv, block(2));
    EXPECT_NEAR(b1 / b0, block(1).k / block(0).k, 0.03 * block(1).k / block(0).k);
    EXPECT_NEAR(b2 / b0, 1.0, 0.03) << "the delayed block";
    for (int i : {0, 1, 2}) EXPECT_NEAR(median(cbv, block(i)), 70.51282 * block(i).k, 0.10 * 70.51282 * block(i).k) << i;
}

TEST_F(PerfusionMaps, TransitTimeFollowsTheDesignAndTheMapsAgree) {
    const HemoraState& s = *state_;
    const double beta = phantom_->config.beta;
    for (int i : {0, 1, 2}) {
        const double design = test::Phantom::densityAreaOverPeak(block(i).shape, beta);
        EXPECT_NEAR(median(s.MTTBUFF, block(i)), design, 0.10 * design) << i;
    }
    EXPECT_LT(median(s.MTTBUFF, block(0)), median(s.MTTBUFF, block(1)));
    EXPECT_NEAR(median(s.MTTBUFF, block(2)) / median(s.MTTBUFF, block(0)), 1.0, 0.03) << "the delayed block";
    for (std::size_t at = 0; at < s.MTTBUFF.size(); ++at) {
        if (!s.inRange(s.DCMIMPORTBUFFER[at])) continue;
        ASSERT_EQ(s.TMAXBUFF[at] - s.TTPBUFF[at], -s.AIFTTP);
        const float cbf = s.CBFBUFF[at];
        if (cbf > 0 && cbf < 500 && s.MTTBUFF[at] < 500) {
            ASSERT_NEAR(s.MTTBUFF[at] * cbf, 60.0f * s.CBVBUFF[at], 1e-4f * 60.0f * s.CBVBUFF[at]);
        }
    }
}

}  // namespace
}  // namespace qv

#include "perfusion/Deconvolution.h"
#include "perfusion/MapExport.h"

namespace qv {
namespace {

// The SVD deconvolution solves the lower-triangular convolution exactly and leaves the curves
// in the scratch folder.
TEST(SvdDeconvolution, RecoversABoxAndWritesTheCurves) {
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

}  // namespace
}  // namespace qv
