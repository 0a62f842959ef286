#include "viewer/core/state/ContourRegion.h"

#include <gtest/gtest.h>

#include <string>

#include "support/StrippableSlot.h"
#include "viewer/core/state/VolumeStripping.h"

namespace qv {
namespace {

using V = ViewportOrientation;

VolumeData slotOf(int32_t X, int32_t Y, int32_t Z, int32_t T) { return test::strippableSlot(X, Y, Z, T); }

// The mask of a box [c0, c1] x [r0, r1] of a plane.
PlaneMask boxMask(int32_t columns, int32_t rows, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
    PlaneMask m(columns, rows);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) m.cells[static_cast<size_t>(r * columns + c)] = 1;
    return m;
}

// Every voxel is 0 where `zeroed` says so and keeps its backup value elsewhere; the first
// mismatch is reported.
template <typename Zeroed>
std::string mismatch(const VolumeData& v, Zeroed zeroed) {
    for (int32_t t = 0; t < v.TDIM; ++t)
        for (int32_t z = 0; z < v.ZDIM; ++z)
            for (int32_t y = 0; y < v.YDIM; ++y)
                for (int32_t x = 0; x < v.XDIM; ++x) {
                    const int32_t s = t * v.ZDIM + z;
                    const int16_t expected = zeroed(x, y, z) ? 0 : v.BCKDATA(s, y, x);
                    if (v.DATA(s, y, x) != expected)
                        return "t " + std::to_string(t) + " x " + std::to_string(x) + " y " + std::to_string(y) +
                               " z " + std::to_string(z) + ": " + std::to_string(v.DATA(s, y, x));
                }
    return {};
}

TEST(ContourRegion, StatisticsAndLabelTexts) {
    struct Case { std::vector<float> values; std::string statistics; };
    const Case cases[] = {
        {{1, 2, 0, 3, 4}, "1.0/2.5/4.0/1.3"},  // zeros dropped, sample deviation sqrt(5/3)
        {{7}, "7.0/7.0/7.0/0.0"},
        {{-1000, 40}, "-1000.0/-480.0/40.0/735.4"},
        {{}, "0.0/0.0/0.0/0.0"},
        {{0, 0}, "0.0/0.0/0.0/0.0"},
        {{-0.04f}, "0.0/0.0/0.0/0.0"},  // no signed zero
    };
    for (const Case& c : cases) EXPECT_EQ(voiLabel(voiStatistics(c.values), 1, 1, 1).statistics, c.statistics);
    const VoiStatistics four = voiStatistics({1, 2, 3, 4});
    EXPECT_EQ(four.count, 4u);
    EXPECT_NEAR(static_cast<double>(four.VSD), 1.2909944487358056, 1e-15);

    VoiStatistics hundred;
    hundred.count = 100;
    EXPECT_EQ(voiLabel(hundred, 0.5f, 0.5f, 2).volume, "voi: 50.0 mm3");
    VoiStatistics million;
    million.count = 1000000;
    EXPECT_EQ(voiLabel(million, 1, 1, 2).volume, "voi: 2000000.0 mm3");
    EXPECT_EQ(voiLabel({}, 1, 1, 2).volume, "voi: 0.0 mm3");
    EXPECT_EQ(voiLabel({}, 1, 1, 2).caption, "(Min/Mean/Max/SD)");
    EXPECT_EQ(oneDecimal(-0.04L), "0.0");
    EXPECT_EQ(oneDecimal(-0.06L), "-0.1");
}

TEST(ContourRegion, ValuesUnderTheMaskComeFromTheFirstFrameOfTheShownPlane) {
    const VolumeData v = slotOf(6, 5, 4, 2);
    // "T" at z 2: cell (c, r) is voxel (c, r, 2).
    EXPECT_EQ(valuesUnderMask(v, V::Transversal, 2, boxMask(6, 5, 1, 2, 3, 3)),
              (std::vector<float>{float(v.DATA(2, 3, 1)), float(v.DATA(2, 3, 2))}));
    // "S" at x 4: cell (c, r) is voxel (4, c, ZDIM - 1 - r); row 0 is the top slice.
    EXPECT_EQ(valuesUnderMask(v, V::Sagittal, 4, boxMask(5, 4, 1, 1, 0, 0)),
              (std::vector<float>{float(v.DATA(3, 1, 4))}));
    // "C" at y 1: cell (c, r) is voxel (c, 1, ZDIM - 1 - r).
    EXPECT_EQ(valuesUnderMask(v, V::Coronal, 1, boxMask(6, 4, 5, 5, 3, 3)),
              (std::vector<float>{float(v.DATA(0, 1, 5))}));
    // The second frame when asked for.
    EXPECT_EQ(valuesUnderMask(v, V::Transversal, 2, boxMask(6, 5, 0, 0, 0, 0), 1),
              (std::vector<float>{float(v.DATA(4 + 2, 0, 0))}));
    // A mask of another plane, a slice or frame the slot does not have, a stored image: nothing.
    EXPECT_TRUE(valuesUnderMask(v, V::Transversal, 2, boxMask(5, 5, 0, 0, 0, 0)).empty());
    EXPECT_TRUE(valuesUnderMask(v, V::Transversal, 4, boxMask(6, 5, 0, 0, 0, 0)).empty());
    EXPECT_TRUE(valuesUnderMask(v, V::Transversal, 0, boxMask(6, 5, 0, 0, 0, 0), 2).empty());
    EXPECT_TRUE(valuesUnderMask(v, V::AsStored, 0, boxMask(6, 5, 0, 0, 0, 0)).empty());
    EXPECT_TRUE(valuesUnderMask(VolumeData{}, V::Transversal, 0, PlaneMask{}).empty());
    // Stored pixels, row by row.
    EXPECT_EQ(pixelsUnderMask({1, 2, 3, 4, 5, 6}, boxMask(3, 2, 1, 2, 1, 1)), (std::vector<float>{5, 6}));
    EXPECT_TRUE(pixelsUnderMask({1, 2, 3}, boxMask(3, 2, 1, 2, 1, 1)).empty());
}

TEST(ContourRegion, RegionCurveIsTheMeanOfTheRegionInEveryFrame) {
    VolumeData v = slotOf(8, 8, 3, 5);
    // The region holds 10·t + c in frame t, zeros included in the mean.
    for (int32_t t = 0; t < 5; ++t)
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) v.DATA(t * 3 + 1, y, x) = static_cast<int16_t>(10 * t + 7);
    EXPECT_EQ(regionCurve(v, V::Transversal, 1, boxMask(8, 8, 2, 5, 2, 5)),
              (std::vector<float>{7, 17, 27, 37, 47}));
    v.DATA(1, 2, 2) = 0;  // frame 0: 15 of 16 voxels at 7
    EXPECT_FLOAT_EQ(regionCurve(v, V::Transversal, 1, boxMask(8, 8, 2, 5, 2, 5))[0], 7.0f * 15 / 16);
    EXPECT_EQ(regionCurve(v, V::Transversal, 1, PlaneMask(8, 8)), (std::vector<float>(5, 0.0f)));
    EXPECT_TRUE(regionCurve(v, V::Transversal, 3, PlaneMask(8, 8)).empty());
}

TEST(ContourRegion, StrippingZeroesOneSideOfTheMaskInEveryFrame) {
    // 12 x 10 x 6 voxels in 3 frames; the box's cells (3..7, 2..5) of the shown plane.
    struct Case {
        V plane;
        int32_t slice;
        StripSide side;
        StripReach reach;
        bool (*zeroed)(int32_t x, int32_t y, int32_t z);
    };
    // Cells of "S" are (y, 5 - z), of "C" (x, 5 - z): the box rows 2..5 are z 0..3.
    const Case cases[] = {
        {V::Transversal, 4, StripSide::Inside, StripReach::WholeVolume,
         [](int32_t x, int32_t y, int32_t) { return x >= 3 && x <= 7 && y >= 2 && y <= 5; }},
        {V::Transversal, 4, StripSide::Inside, StripReach::ShownPlane,
         [](int32_t x, int32_t y, int32_t z) { return z == 4 && x >= 3 && x <= 7 && y >= 2 && y <= 5; }},
        // Outside on the shown plane: row 0 and column 0 too.
        {V::Transversal, 4, StripSide::Outside, StripReach::ShownPlane,
         [](int32_t x, int32_t y, int32_t z) { return z == 4 && !(x >= 3 && x <= 7 && y >= 2 && y <= 5); }},
        {V::Sagittal, 9, StripSide::Outside, StripReach::WholeVolume,
         [](int32_t, int32_t y, int32_t z) { return !(y >= 3 && y <= 7 && z <= 3); }},
        {V::Sagittal, 9, StripSide::Inside, StripReach::ShownPlane,
         [](int32_t x, int32_t y, int32_t z) { return x == 9 && y >= 3 && y <= 7 && z <= 3; }},
        {V::Coronal, 8, StripSide::Inside, StripReach::WholeVolume,
         [](int32_t x, int32_t, int32_t z) { return x >= 3 && x <= 7 && z <= 3; }},
        {V::Coronal, 8, StripSide::Outside, StripReach::ShownPlane,
         [](int32_t x, int32_t y, int32_t z) { return y == 8 && !(x >= 3 && x <= 7 && z <= 3); }},
    };
    for (const Case& c : cases) {
        VolumeData v = slotOf(12, 10, 6, 3);
        const PlaneExtent e = planeExtent(v, c.plane);
        ASSERT_TRUE(stripByContour(v, c.plane, c.slice, boxMask(e.columns, e.rows, 3, 7, 2, 5), c.side, c.reach));
        EXPECT_EQ(mismatch(v, c.zeroed), "") << codeOf(c.plane) << " side " << int(c.side) << " reach " << int(c.reach);
        // The backup is untouched: undo gives every voxel back.
        restoreFromBackup(v);
        EXPECT_EQ(mismatch(v, [](int32_t, int32_t, int32_t) { return false; }), "");
    }
}

TEST(ContourRegion, StrippingRefusesWhatDoesNotFit) {
    VolumeData v = slotOf(12, 10, 6, 2);
    const PlaneMask mask = boxMask(12, 10, 0, 11, 0, 9);
    EXPECT_FALSE(stripByContour(v, V::AsStored, 0, mask, StripSide::Outside, StripReach::WholeVolume));
    EXPECT_FALSE(stripByContour(v, V::Transversal, 6, mask, StripSide::Inside, StripReach::WholeVolume));
    EXPECT_FALSE(stripByContour(v, V::Transversal, -1, mask, StripSide::Inside, StripReach::WholeVolume));
    EXPECT_FALSE(stripByContour(v, V::Sagittal, 0, mask, StripSide::Inside, StripReach::WholeVolume));
    VolumeData empty;
    EXPECT_FALSE(stripByContour(empty, V::Transversal, 0, PlaneMask{}, StripSide::Outside, StripReach::WholeVolume));
    EXPECT_EQ(mismatch(v, [](int32_t, int32_t, int32_t) { return false; }), "");
}

}  // namespace
}  // namespace qv
