// The voxel steps before the perfusion values: halving, brain masking without the tools, the
// timing maps and the arterial search.
#include <gtest/gtest.h>

#include <sstream>

#include "perfusion/ArterialInput.h"
#include "perfusion/BrainExtractionStep.h"
#include "perfusion/Preprocessing.h"
#include "perfusion/TimingMaps.h"
#include "support/PerfusionPhantom.h"

namespace qv {
namespace {

struct Steps {
    HemoraState state;
    std::ostringstream out;
    Steps() { state.out = &out; }
};

TEST(VoxelSteps, HalvingAveragesBlocksHalvesToEvenAndClearsTheBorder) {
    Steps s;
    VolumeSlot& v = s.state.VISUALVOL[0];
    v.XDIM = 8;
    v.YDIM = 6;
    v.ZDIM = 1;
    v.TDIM = 1;
    v.XMM = 0.48f;
    v.YMM = 0.5f;
    v.DATA.assign(48, 9);
    // 2 x 2 blocks at half-size voxels (1,1), (1,2), (2,1), (2,2).
    auto block = [&](int k, int l, std::array<int16_t, 4> q) {
        v.DATA[(2 * k) * 8 + 2 * l] = q[0];
        v.DATA[(2 * k) * 8 + 2 * l + 1] = q[1];
        v.DATA[(2 * k + 1) * 8 + 2 * l] = q[2];
        v.DATA[(2 * k + 1) * 8 + 2 * l + 1] = q[3];
    };
    block(1, 1, {1, 2, 2, 3});    // 2
    block(1, 2, {1, 1, 1, 2});    // 1.25 -> 1
    block(2, 1, {1, 1, 2, 2});    // 1.5 -> 2
    block(2, 2, {-3, -4, -3, -4});  // -3.5 -> -4
    HALFVOLUME(s.state, 0);
    const VolumeSlot& h = s.state.VISUALVOL[4];
    ASSERT_EQ(h.XDIM, 4);
    ASSERT_EQ(h.YDIM, 3);
    EXPECT_FLOAT_EQ(h.XMM, 1.0f);  // 0.96 to the whole millimetre
    EXPECT_FLOAT_EQ(h.YMM, 1.0f);
    const std::vector<int16_t> expected = {0, 0, 0, 0,  //
                                           0, 2, 1, 0,  //
                                           0, 0, 0, 0};
    EXPECT_EQ(h.DATA, expected);
    v.XDIM = 511;
    v.YDIM = 3;
    v.DATA.assign(511 * 3, 0);
    HALFVOLUME(s.state, 0);
    EXPECT_EQ(s.state.VISUALVOL[4].XDIM, 256);  // 255.5 to even
}

// Without bet and mcflirt, the frames are kept where the first frame is not 0.
TEST(VoxelSteps, MaskingWithoutToolsKeepsFirstFrameSupport) {
    test::TempFolder dir;
    Steps s;
    s.state.APPFOLDERPATH = dir.path().string() + "/";
    VolumeSlot& v = s.state.VISUALVOL[4];
    v.XDIM = 3;
    v.YDIM = 1;
    v.ZDIM = 1;
    v.TDIM = 3;
    v.XMM = v.YMM = v.ZMM = 1;
    v.MODALITY = "CT";
    v.DATA = {0, -20, 7,  //
              5, 6, 7,    //
              8, 9, 10};
    DOPREPROCESS(s.state, 4);
    const std::vector<int16_t> expected = {0, -20, 7, 0, 6, 7, 0, 9, 10};
    EXPECT_EQ(v.DATA, expected);
    const std::string out = s.out.str();
    EXPECT_NE(out.find("Performing Motion Correction...Motion Correction not available in this free distribution.\r\n"
                       "Please contact Marvolt for more informations\r\n("),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Performing Brain Extraction...Brain Extraction not available"), std::string::npos) << out;
}

// One voxel per case: its curve, then TTP and BAT; AIFTTP 5 for Tmax.
TEST(VoxelSteps, TimingMapsFollowPeakAndArrivalRules) {
    struct Case {
        std::vector<int16_t> curve;
        float ttp, bat, tmax;
    };
    const Case cases[] = {
        // Peak at 12, 0.33 of it first reached at 7.
        {{100, 100, 100, 100, 100, 100, 110, 140, 160, 180, 190, 195, 200, 150, 120}, 12, 7, 7},
        // 0.33 × 100 = 33 exactly at frame 3 counts as reached.
        {{100, 100, 110, 133, 150, 200, 120}, 5, 3, 0},
        // Below 0.33 of the peak before it: BAT = TTP.
        {{100, 100, 101, 102, 200, 100}, 4, 4, -1},
        // Never above frame 0: the tie order of the descending shell sort, BAT 0.
        {{50, 50, 40, 50}, 3, 0, -2},
        // A single frame.
        {{50}, 0, 0, -5},
        // Out of range by the frame-0 value (bounds are exclusive): all 0.
        {{0, 500, 10}, 0, 0, 0},
        {{2048, 3000, 10}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Steps s;
        VolumeSlot& v = s.state.VISUALVOL[4];
        v.XDIM = v.YDIM = v.ZDIM = 1;
        v.TDIM = static_cast<int32_t>(c.curve.size());
        s.state.DCMIMPORTBUFFER = c.curve;
        s.state.VLOWDISPTHR = 0;
        s.state.VHIGHDISPTHR = 2048;
        s.state.AIFTTP = 5;
        COMPUTETTP(s.state, 4);
        COMPUTEBAT(s.state, 4);
        COMPUTETMAX(s.state, 4);
        EXPECT_EQ(s.state.TTPBUFF[0], c.ttp) << c.curve.size();
        EXPECT_EQ(s.state.BATBUFF[0], c.bat) << c.curve.size();
        EXPECT_EQ(s.state.TMAXBUFF[0], c.tmax) << c.curve.size();
        EXPECT_EQ(s.out.str(), "Computing TTP...Done\nComputing BAT...Done\nComputing TMax...Done\n");
    }
}

// A row of voxels, one per enhancement curve, at a baseline of 100; TTP and BAT computed.
void loadCurves(Steps& s, const std::vector<std::vector<int16_t>>& enhancements) {
    VolumeSlot& v = s.state.VISUALVOL[4];
    v.XDIM = static_cast<int32_t>(enhancements.size());
    v.YDIM = v.ZDIM = 1;
    v.TDIM = static_cast<int32_t>(enhancements[0].size());
    s.state.DCMIMPORTBUFFER.assign(static_cast<std::size_t>(v.XDIM * v.TDIM), 0);
    for (std::size_t x = 0; x < enhancements.size(); ++x) {
        for (std::size_t t = 0; t < enhancements[x].size(); ++t) {
            s.state.DCMIMPORTBUFFER[t * enhancements.size() + x] = static_cast<int16_t>(100 + enhancements[x][t]);
        }
    }
    s.state.VLOWDISPTHR = 0;
    s.state.VHIGHDISPTHR = 2048;
    COMPUTETTP(s.state, 4);
    COMPUTEBAT(s.state, 4);
}

// An enhancement of `peak` at frame ttp, a third of it the frame before, then the given tail.
std::vector<int16_t> spike(int32_t T, int32_t ttp, int16_t peak, std::vector<int16_t> tail = {}) {
    std::vector<int16_t> e(static_cast<std::size_t>(T), 0);
    e[static_cast<std::size_t>(ttp)] = peak;
    if (ttp > 0) e[static_cast<std::size_t>(ttp - 1)] = static_cast<int16_t>(peak / 3);
    for (std::size_t k = 0; k < tail.size() && ttp + 1 + static_cast<int32_t>(k) < T; ++k) {
        e[static_cast<std::size_t>(ttp) + 1 + k] = tail[k];
    }
    return e;
}

// Two arteries peaking before one deviation below the mean time to peak, among many tissue
// voxels: they are candidates all the same, and of the earliest voxels only those enhancing at
// least half as much as the strongest are averaged, so an early weak voxel is left out.
TEST(ArterialSearch, ArteriesPeakingEarlyAreFoundAndWeakEarlyVoxelsLeftOut) {
    Steps s;
    std::vector<std::vector<int16_t>> curves;
    const int32_t ttps[] = {8, 9, 10, 10, 11, 11, 12, 13};
    const int16_t peaks[] = {20, 40, 60, 80};
    for (int k = 0; k < 48; ++k) {
        const int16_t p = peaks[k % 4];
        curves.push_back(spike(20, ttps[k % 8], p, {static_cast<int16_t>(2 * p / 3), static_cast<int16_t>(p / 3)}));
    }
    const std::vector<int16_t> artery = spike(20, 5, 400, {380, 360, 340, 320, 300, 280, 260});
    curves.push_back(artery);
    curves.push_back(artery);
    curves.push_back(spike(20, 6, 120, {110, 100, 90, 80, 70, 60}));
    loadCurves(s, curves);
    FINDAIF(s.state, 4);
    EXPECT_EQ(s.state.ARTERIALVOXELS, (std::vector<std::size_t>{48, 49}));
    EXPECT_EQ(s.state.AIFPEAKVAL, 400.0f);
    EXPECT_EQ(s.state.AIFTTP, 5.0f);
}

// Each stage that leaves no voxel ends the run with its own message.
TEST(ArterialSearch, StageWithoutVoxelsEndsTheRun) {
    struct Case {
        const char* what;
        std::vector<std::vector<int16_t>> curves;
        const char* stage;
    };
    const Case cases[] = {
        {"no enhancement", {{0, 0, 0, 0}, {0, -5, -3, 0}}, "no enhancing voxel"},
        // Mean time to peak 1.75, deviation 1.5: the window would start at frame 0.
        {"peaks too early", {spike(8, 1, 50), spike(8, 1, 50), spike(8, 1, 50), spike(8, 4, 50)}, "no candidate voxel"},
        // Mean 4.25, deviation 1.5: the window would end at frame 6 of six.
        {"peaks too late", {spike(6, 2, 50), spike(6, 5, 50), spike(6, 5, 50), spike(6, 5, 50)}, "no candidate voxel"},
        // Candidates peaking at frames 10 and 11 only: none at or before trunc(10.5 − 0.71) = 9.
        {"no early candidate", {spike(14, 10, 50), spike(14, 11, 50)}, "no arterial voxel"},
    };
    for (const Case& c : cases) {
        Steps s;
        loadCurves(s, c.curves);
        try {
            FINDAIF(s.state, 4);
            ADD_FAILURE() << c.what << ": an arterial input was formed";
        } catch (const HemoraError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("(") + c.stage + ")"), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace qv
