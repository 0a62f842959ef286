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
