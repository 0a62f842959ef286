// The perfusion values on the synthetic series, computed in this process: arterial input,
// blood volume, flow and transit time against the phantom's closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <cmath>
#include <sstream>

#include "numerics/Correlation.h"
#include "perfusion/PipelineDriver.h"
#include "perfusion/SeriesOrdering.h"
#include "support/PerfusionPhantom.h"

namespace qv {
namespace {

using test::PhantomBlock;

// A phantom's maps computed in this process, as the program computes them on one processor.
struct InProcessRun {
    test::TempFolder dir;
    test::Phantom phantom;
    HemoraState state;
    std::ostringstream out;

    explicit InProcessRun(const test::PhantomConfig& config) : phantom(test::writePhantom(config, dir.path())) {
        state.out = &out;
        state.APPFOLDERPATH = phantom.appFolder.string() + "/";
        state.NBCPU = 1;
        state.SERFILELST = readFileList(phantom.indexFile.string());
        SORTDCMLISTBYPOS(state, state.SERFILELST);
        preparePerfusionSeries(state);
        computePerfusionMaps(state);
    }

    // Half-size map indices of the voxels whose smoothing neighbourhood lies inside the block.
    std::vector<std::size_t> interior(const PhantomBlock& b) const {
        const VolumeSlot& s = state.VISUALVOL[4];
        std::vector<std::size_t> v;
        for (int32_t z = 0; z < s.ZDIM; ++z)
            for (int32_t y = b.y0 / 2 + 3; y < (b.y0 + b.height) / 2 - 3; ++y)
                for (int32_t x = b.x0 / 2 + 3; x < (b.x0 + b.width) / 2 - 3; ++x)
                    v.push_back((static_cast<std::size_t>(z) * s.YDIM + y) * s.XDIM + x);
        return v;
    }
    // 1 for the half-size voxels that lie inside an artery.
    std::vector<char> arteryFootprint() const {
        const VolumeSlot& v = state.VISUALVOL[4];
        std::vector<char> inside(static_cast<std::size_t>(v.volumeVoxels()), 0);
        for (const PhantomBlock& b : phantom.config.blocks) {
            if (!b.artery) continue;
            for (int32_t z = 0; z < v.ZDIM; ++z)
                for (int32_t y = b.y0 / 2; y < (b.y0 + b.height) / 2; ++y)
                    for (int32_t x = b.x0 / 2; x < (b.x0 + b.width) / 2; ++x)
                        inside[(static_cast<std::size_t>(z) * v.YDIM + y) * v.XDIM + x] = 1;
        }
        return inside;
    }
    float median(const std::vector<float>& map, const PhantomBlock& b) const {
        std::vector<float> v;
        for (std::size_t at : interior(b)) v.push_back(map[at]);
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    }
};

class PerfusionMaps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { run_ = new InProcessRun(test::PhantomConfig::standard()); }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    static std::vector<std::size_t> interior(const PhantomBlock& b) { return run_->interior(b); }
    static float median(const std::vector<float>& map, const PhantomBlock& b) { return run_->median(map, b); }
    static const PhantomBlock& block(int i) { return run_->phantom.config.blocks[static_cast<std::size_t>(i)]; }

    static InProcessRun* run_;
};
InProcessRun* PerfusionMaps::run_ = nullptr;

TEST_F(PerfusionMaps, ArterialVoxelsAreTheArteriesAndTheirTimingIsExact) {
    const HemoraState& s = run_->state;
    std::vector<char> isArtery(static_cast<std::size_t>(s.VISUALVOL[4].volumeVoxels()), 0);
    for (std::size_t at : s.ARTERIALVOXELS) isArtery[at] = 1;
    for (const PhantomBlock& b : run_->phantom.config.blocks) {
        if (!b.artery) continue;
        for (std::size_t at : interior(b)) EXPECT_TRUE(isArtery[at]) << "artery interior voxel left out";
    }
    const std::vector<char> footprint = run_->arteryFootprint();
    for (std::size_t at : s.ARTERIALVOXELS) EXPECT_TRUE(footprint[at]) << "arterial voxel outside the arteries";

    // The design's arterial curve peaks at frame 10 and is below 0.95 of its peak before it;
    // the baseline is the frame before; the curve is back at a third of the peak at frame 15.
    const std::vector<double> e = run_->phantom.enhancement(block(4));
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
    const std::vector<float>& cbv = run_->state.CBVBUFF;
    const float b0 = median(cbv, block(0)), b1 = median(cbv, block(1)), b2 = median(cbv, block(2));
    EXPECT_NEAR(b1 / b0, block(1).k / block(0).k, 0.03 * block(1).k / block(0).k);
    EXPECT_NEAR(b2 / b0, 1.0, 0.03) << "the delayed block";
    for (int i : {0, 1, 2}) EXPECT_NEAR(median(cbv, block(i)), 70.51282 * block(i).k, 0.10 * 70.51282 * block(i).k) << i;
}

TEST_F(PerfusionMaps, TransitTimeFollowsTheDesignAndTheMapsAgree) {
    const HemoraState& s = run_->state;
    const double beta = run_->phantom.config.beta;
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

// The brain-like phantom: a small artery inside tissue whose earliest, highest-volume part peaks
// two frames after it, with noise on every frame. One test, as the run is the slow part.
// The maps: Pearson r of each map's tile medians against the design, over the nine tiles
// (block 0, the tissue around the tiles, left out); the medians leave out the noise of single
// voxels.
TEST(RealisticPerfusionMaps, ArterialInputIsMadeOfTheArteriesAndTheMapsFollowTheDesign) {
    const InProcessRun run(test::PhantomConfig::realistic());
    const HemoraState& s = run.state;
    const test::PhantomConfig& c = run.phantom.config;
    const std::vector<char> footprint = run.arteryFootprint();
    std::size_t arterial = 0;
    for (std::size_t at : s.ARTERIALVOXELS) arterial += footprint[at];
    ASSERT_FALSE(s.ARTERIALVOXELS.empty());
    const double share = double(arterial) / double(s.ARTERIALVOXELS.size());
    EXPECT_GE(share, 0.9) << arterial << " of " << s.ARTERIALVOXELS.size() << " averaged voxels are arterial";
    // Halving and smoothing spread a 6-voxel artery into its surroundings: its averaged peak
    // lies below the design's (by 28 %), by less than 35 %.
    EXPECT_NEAR(s.AIFPEAKVAL / c.peakHu, 1.0, 0.35) << "mean arterial peak " << s.AIFPEAKVAL;
    EXPECT_NEAR(s.OVERALLMAX / c.peakHu, 1.0, 0.35) << "fitted arterial peak " << s.OVERALLMAX;
    EXPECT_EQ(s.AIFTTP, 10.0f);

    struct Map {
        const char* name;
        const std::vector<float>& values;
        std::vector<double> medians, truth;
    };
    Map maps[] = {{"CBV", s.CBVBUFF, {}, {}}, {"CBF", s.CBFBUFF, {}, {}}, {"MTT", s.MTTBUFF, {}, {}}};
    for (std::size_t i = 1; i < c.blocks.size(); ++i) {
        const PhantomBlock& b = c.blocks[i];
        if (b.artery) continue;
        const double volume = 70.51282 * b.k;
        const double transit = test::Phantom::densityAreaOverPeak(b.shape, c.beta);
        const double truth[] = {volume, 60.0 * volume / transit, transit};
        for (std::size_t m = 0; m < 3; ++m) {
            maps[m].medians.push_back(run.median(maps[m].values, b));
            maps[m].truth.push_back(truth[m]);
        }
        EXPECT_LT(run.median(s.CBFBUFF, b), 500.0f) << "tile " << i << " at the flow limit";
    }
    for (const Map& m : maps) {
        TVector X, Y;
        const auto n = static_cast<int32_t>(m.medians.size());
        DIMVECTOR(X, n);
        DIMVECTOR(Y, n);
        for (int32_t k = 1; k <= n; ++k) {
            X[k] = m.medians[static_cast<std::size_t>(k - 1)];
            Y[k] = m.truth[static_cast<std::size_t>(k - 1)];
        }
        EXPECT_GE(CORREL(X, Y, 1, n), 0.95) << m.name;
    }
}

}  // namespace
}  // namespace qv
