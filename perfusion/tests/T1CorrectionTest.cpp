// The leakage correction on a row of voxels: two that return to their baseline (the reference),
// one whose late signal stays far below it (leaky), one a little below (neither), and one out
// of range.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "perfusion/T1Correction.h"

namespace qv {
namespace {

constexpr int32_t kFrames = 24;
constexpr int32_t kBaseline = 4;
constexpr int32_t kPeak = 8;

// Baseline 1000 ± 2, a bolus peaking at frame 8 with the given height, and the given late level
// from frame 14 on.
std::vector<int16_t> voxel(int16_t height, int16_t late, int16_t s0 = 1000) {
    std::vector<int16_t> v = {s0, 1002, 998, 1000};
    for (int32_t t = kBaseline; t < kFrames; ++t) {
        double value = late;
        if (t < 14) {
            const double rise = std::exp(-0.5 * (t - kPeak) * (t - kPeak) / 4.0);
            value = 1000 + (height - 1000) * rise + (late - 1000) * std::min(1.0, std::max(0.0, (t - kPeak) / 6.0));
        }
        v.push_back(static_cast<int16_t>(std::lround(value)));
    }
    return v;
}

struct Row {
    HemoraState state;
    std::ostringstream out;
    explicit Row(const std::vector<std::vector<int16_t>>& voxels) {
        state.out = &out;
        VolumeSlot& s = state.VISUALVOL[4];
        s.XDIM = static_cast<int32_t>(voxels.size());
        s.YDIM = s.ZDIM = 1;
        s.TDIM = kFrames;
        state.VLOWDISPTHR = 0;
        state.VHIGHDISPTHR = 2048;
        state.PERFOFFSET = kBaseline;
        for (int32_t t = 0; t < kFrames; ++t)
            for (const auto& v : voxels) state.DCMIMPORTBUFFER.push_back(v[static_cast<std::size_t>(t)]);
    }
    float perm(std::size_t x, int32_t t) const { return state.PERMBUFF[static_cast<std::size_t>(t) * state.VISUALVOL[4].XDIM + x]; }
    float cmt(std::size_t x, int32_t t) const { return state.CMTBUFF[static_cast<std::size_t>(t) * state.VISUALVOL[4].XDIM + x]; }
};

TEST(T1Correction, LeakyVoxelsAloneAreCorrected) {
    std::vector<std::vector<int16_t>> row = {
        voxel(1100, 1000), voxel(1200, 1000),  // reference
        voxel(1150, 900),                       // leaky
        voxel(1100, 1000),                      // late mean 997.5: neither
        voxel(1100, 1000, 3000),                // out of range
    };
    for (int32_t t = kFrames - kBaseline; t < kFrames; ++t) row[3][static_cast<std::size_t>(t)] = t % 2 ? 997 : 998;
    Row r(row);
    const std::vector<int16_t> measured = r.state.DCMIMPORTBUFFER;
    T1CORR(r.state, 4);
    EXPECT_EQ(r.out.str(), "Correcting Leakage...Done\n");
    EXPECT_EQ(r.state.DCMIMPORTBUFFER, measured);
    // Relative curves: the signal over its baseline mean (1000 for every voxel here).
    for (std::size_t x = 0; x < 4; ++x)
        for (int32_t t = 0; t < kFrames; ++t) EXPECT_FLOAT_EQ(r.cmt(x, t), row[x][static_cast<std::size_t>(t)] / 1000.0f);
    for (int32_t t = 0; t < kFrames; ++t) EXPECT_EQ(r.cmt(4, t), 0.0f) << "out of range";
    for (std::size_t x : {0u, 1u, 3u, 4u})
        for (int32_t t = 0; t < kFrames; ++t) EXPECT_EQ(r.perm(x, t), 0.0f) << x << " " << t;
    // The leaky voxel: its frame-0 signal up to its peak; the late frames, far below what the
    // reference predicts, gain e^−v of its baseline mean.
    for (int32_t t = 0; t <= kPeak; ++t) EXPECT_EQ(r.perm(2, t), 1000.0f) << t;
    const float corrected = 1000.0f + std::nearbyint(std::exp(-0.9) * 1000.0);
    for (int32_t t = kFrames - kBaseline; t < kFrames; ++t) EXPECT_EQ(r.perm(2, t), corrected) << t;
    for (int32_t t = kPeak + 1; t < kFrames; ++t) {
        const float v = r.perm(2, t);
        EXPECT_TRUE(v == 1000.0f || v == 1000.0f + std::nearbyint(std::exp(-double(r.cmt(2, t))) * 1000.0)) << t;
    }
}

TEST(T1Correction, NoBaselineOrNoReferenceEndsTheStep) {
    {
        Row r({voxel(1100, 1000), voxel(1150, 900)});
        r.state.PERFOFFSET = 0;
        EXPECT_THROW(T1CORR(r.state, 4), HemoraError);
    }
    {
        Row r({voxel(1150, 900), voxel(1200, 850)});
        EXPECT_THROW(T1CORR(r.state, 4), HemoraError);
        EXPECT_EQ(r.state.PERMBUFF.size(), 0u);
    }
}

}  // namespace
}  // namespace qv
