/*
 * Checks the arithmetic behind a slice slider: the slice a thick slab is drawn at, the wheel steps
 * of its thickness, the knob length, and the range and starting position an orientation gets. The
 * rules are called as plain functions of their arguments, so no viewer or window is needed.
 * Thickness counts slices to either side, and half of the slider's range limits it in the slab,
 * wheel and clamping cases alike.
 */
#include <gtest/gtest.h>

#include <vector>

#include "viewer/core/state/SliceSliderRules.h"

namespace qv {
namespace {

TEST(SliceSliderRules, SlabSliceKeepsTheSlabInsideTheVolume) {
    struct Case {
        double position;
        int32_t thick;
        double max;
        int32_t slice;
    };
    // Thickness 3 on 0..99 holds the slice to 4..96: the lower limit is thick + 1, the upper one
    // max - thick. On 0..2 with thickness 1 these cross, 2 against 1, and the upper limit wins.
    const Case cases[] = {
        {0, 3, 99, 4},  {1, 3, 99, 4},  {2, 3, 99, 4},   {3, 3, 99, 4},    {50, 3, 99, 50},
        {98, 3, 99, 96}, {99, 3, 99, 96}, {12.7, 0, 99, 12}, {99, 0, 99, 99}, {0, 0, 0, 0},
        // A half-thickness the range cannot hold counts as its limit: 0..9 holds 4.
        {0, 20, 9, 5},  {9, 20, 9, 5},  {0, 1, 1, 0},    {0, 1, 2, 1},     {2, 1, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(slabRenderSlice(c.position, c.thick, c.max), c.slice)
            << "position " << c.position << " thick " << c.thick << " max " << c.max;
}

TEST(SliceSliderRules, NoThicknessEverAsksForASliceOutsideTheRange) {
    // Thicknesses up to 25 go far past half of these ranges, and half steps cover positions
    // between two slices.
    for (int max = 0; max <= 12; ++max)
        for (int thick = 0; thick <= 25; ++thick)
            for (double p = 0; p <= max; p += 0.5) {
                const int32_t s = slabRenderSlice(p, thick, max);
                EXPECT_GE(s, 0);
                EXPECT_LE(s, max);
            }
}

TEST(SliceSliderRules, AltWheelStepsTheThicknessWithinHalfTheRange) {
    // Turned away from the user on a slider with Max 9: 1, 2, 3, 4 and no further.
    std::vector<int32_t> thicknesses, knobs;
    int32_t thick = 0;
    for (int turn = 0; turn < 5; ++turn) {
        thick = stepSlabThickness(thick, 120, 9);
        thicknesses.push_back(thick);
        knobs.push_back(sliderKnobLength(thick));
    }
    EXPECT_EQ(thicknesses, (std::vector<int32_t>{1, 2, 3, 4, 4}));
    // The knob grows by 6 per step from its bare length: 32 + 4 x 6 = 56.
    EXPECT_EQ(knobs, (std::vector<int32_t>{38, 44, 50, 56, 56}));
    // Towards the user it thins down to 0 and stays there.
    EXPECT_EQ(stepSlabThickness(2, -120, 9), 1);
    EXPECT_EQ(stepSlabThickness(0, -120, 9), 0);
    EXPECT_EQ(stepSlabThickness(0, 120, 0), 0);
    EXPECT_EQ(sliderKnobLength(0), 32);
}

TEST(SliceSliderRules, AShrinkingRangeClampsTheThickness) {
    EXPECT_EQ(clampSlabThickness(20, 9), 4);
    EXPECT_EQ(clampSlabThickness(20, 15), 7);
    EXPECT_EQ(clampSlabThickness(3, 99), 3);
    EXPECT_EQ(clampSlabThickness(5, 0), 0);
    EXPECT_EQ(clampSlabThickness(5, -1), 0);
    EXPECT_EQ(maxSlabThickness(9.5), 4);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(SliceSliderRules, OrientationRangeWalksFilesOrTheSlotsAxis) {
    VolumeData slot;
    slot.XDIM = 512;
    slot.YDIM = 300;
    slot.ZDIM = 1;
    slot.TDIM = 1;
    slot.DATA.allocate(1, 300, 512);
    slot.LOADEDSTATE = true;
    struct Case {
        ViewportOrientation orientation;
        size_t files;
        SliderRange range;
    };
    // A stack of 100 files starts at 50, but an axis starts at half its last index, rounded down:
    // 511 / 2 gives 255.
    const Case cases[] = {
        {ViewportOrientation::AsStored, 100, {99, 50}},  {ViewportOrientation::AsStored, 1, {0, 0}},
        {ViewportOrientation::AsStored, 0, {0, 0}},      {ViewportOrientation::Sagittal, 0, {511, 255}},
        {ViewportOrientation::Coronal, 0, {299, 149}},   {ViewportOrientation::Transversal, 0, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orientationRange(c.orientation, c.files, slot), c.range) << codeOf(c.orientation) << c.files;
    // A slot without a loaded volume: nothing to walk.
    const VolumeData empty;
    // The five files passed here must not lend their range to a volume orientation.
    for (ViewportOrientation o :
         {ViewportOrientation::Transversal, ViewportOrientation::Sagittal, ViewportOrientation::Coronal})
        EXPECT_EQ(orientationRange(o, 5, empty), (SliderRange{0, 0}));
}

}  // namespace
}  // namespace qv
