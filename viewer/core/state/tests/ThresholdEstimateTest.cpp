#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "viewer/core/state/ThresholdEstimate.h"

namespace qv {
namespace {

VolumeData slotFilledWith(int32_t X, int32_t Y, int32_t Z, int32_t T, int16_t value) {
    VolumeData v;
    v.XDIM = X; v.YDIM = Y; v.ZDIM = Z; v.TDIM = T;
    v.DATA.allocate(T * Z, Y, X);
    std::fill_n(v.DATA.data(), v.DATA.size(), value);
    return v;
}

TEST(MaskCompute, MeanOfTheSampledFirstFrameWithoutItsSingleLargestValue) {
    // 8 x 8 pixels: every second voxel of the first frame along each axis is sampled.
    VolumeData v = slotFilledWith(8, 8, 4, 2, 7777);
    for (int32_t z = 0; z < 4; z += 2)
        for (int32_t y = 0; y < 8; y += 2)
            for (int32_t x = 0; x < 8; x += 2) v.DATA(z, y, x) = 40;
    v.DATA(2, 4, 6) = -500;  // the single largest absolute value, left out
    v.DATA(0, 2, 2) = 0;     // zeros are no samples
    EXPECT_EQ(MaskCompute(v), 5);  // 40 -> 8 -> 5.28
    // A largest value held twice stays in the mean: (29 x 40 + 2 x 500) / 31 = 69.7.
    v.DATA(0, 4, 4) = 500;
    EXPECT_EQ(MaskCompute(v), 9);  // 70 -> 14 -> 9.24

    // 256 columns and 32,768 pixels a slice: a step of 4, round(3 / 4) = 1 slice sampled.
    VolumeData wide = slotFilledWith(256, 128, 3, 1, 5000);
    for (int32_t y = 0; y < 128; y += 4)
        for (int32_t x = 0; x < 256; x += 4) wide.DATA(0, y, x) = 100;
    EXPECT_EQ(MaskCompute(wide), 13);  // 100 -> 20 -> 13.2
}

TEST(MaskCompute, NarrowSlotsAndSlotsWithoutSamples) {
    // 32 columns of 1024 rows would give a step of 0: every voxel is sampled instead.
    VolumeData narrow = slotFilledWith(32, 1024, 2, 1, 100);
    narrow.DATA(1, 1000, 31) = 1000;
    EXPECT_EQ(MaskCompute(narrow), 13);

    EXPECT_EQ(MaskCompute(VolumeData{}), 0);
    EXPECT_EQ(MaskCompute(slotFilledWith(8, 8, 2, 1, 0)), 0);
    VolumeData single = slotFilledWith(8, 8, 2, 1, 0);
    single.DATA(0, 0, 0) = 300;  // the only sample is the largest one
    EXPECT_EQ(MaskCompute(single), 0);
    VolumeData foreign = slotFilledWith(8, 8, 2, 1, 300);
    foreign.ZDIM = 3;  // voxels that are not the slot's grid are not read
    EXPECT_EQ(MaskCompute(foreign), 0);
}

TEST(LOCALMAXINDEX, StrictMaximaOverTwoNeighboursEachSide) {
    struct Case {
        std::vector<float> curve;
        bool smoothing;
        std::vector<int32_t> maxima;
    };
    const Case cases[] = {
        {{0, 1, 5, 1, 0, 2, 9, 2, 0}, false, {2, 6}},
        {{0, 1, 5, 1, 0, 2, 9, 2, 0}, true, {2, 6}},
        // A plateau has no strict maximum until smoothing tilts it.
        {{0, 3, 5, 5, 0, 0}, false, {}},
        {{0, 3, 5, 5, 0, 0}, true, {2}},
        // A falling curve has none, smoothed or not; nor has a curve of fewer than five values.
        {{9, 8, 7, 6, 5, 4, 3}, false, {}},
        {{9, 8, 7, 6, 5}, true, {}},
        {{5, 5, 9, 5}, false, {}},
        {{}, true, {}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> found{99};
        EXPECT_EQ(LOCALMAXINDEX(c.curve, found, c.smoothing), static_cast<int32_t>(c.maxima.size()));
        EXPECT_EQ(found, c.maxima);
    }
}

}  // namespace
}  // namespace qv
