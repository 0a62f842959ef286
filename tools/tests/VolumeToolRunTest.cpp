/*
 * Checks applyVolumeTool, which works on a ToolVolume in place and reports through an outcome with
 * a changed flag and a message. The tests draw a random 16-bit series with a fixed seed, copy it
 * into a ToolVolume, apply a tool, and copy the voxels out again to compare them with the
 * untouched original or with a separately computed result. The FSL tools are looked up through
 * settings that point into a temporary application folder.
 */
#include "tools/VolumeToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/FslStandIn.h"
#include "support/Volumes.h"
#include "tools/MorphologyFilter.h"

namespace qv {
namespace {

using test::Dims;

// The copy has no bound of its own: voxels must not hold more than X * Y * Z * T values.
ToolVolume toolVolumeOf(const std::vector<int16_t>& voxels, const Dims& d) {
    ToolVolume v = makeToolVolume(d.X, d.Y, d.Z, d.T);
    std::copy(voxels.begin(), voxels.end(), v.voxels.get());
    return v;
}

std::vector<int16_t> voxelsOf(const ToolVolume& v) {
    return std::vector<int16_t>(v.voxels.get(), v.voxels.get() + v.count());
}

// Phases lie one after another, each X * Y * Z values long: with 4 x 3 x 2 voxels, phase 2 is
// values 48 to 71. t must be below d.T.
std::vector<int16_t> phaseOf(const std::vector<int16_t>& voxels, const Dims& d, int t) {
    const int64_t n = int64_t{d.X} * d.Y * d.Z;
    return std::vector<int16_t>(voxels.begin() + t * n, voxels.begin() + (t + 1) * n);
}

TEST(VolumeToolRun, CloningAddsCopiesOfTheFirstOrLastPhaseBeforeOrAfterTheSeries) {
    const Dims d{4, 3, 2, 10};
    const auto original = test::randomVolume<int16_t>(d, -50, 50, 7);
    VolumeToolValues values;
    values.addedPhases = 3;
    for (bool baseline : {true, false}) {
        SCOPED_TRACE(baseline ? "baseline" : "endline");
        ToolVolume v = toolVolumeOf(original, d);
        const auto outcome = applyVolumeTool(baseline ? VolumeTool::BaselineCloning : VolumeTool::EndlineCloning, v, values);
        ASSERT_TRUE(outcome.changed);
        ASSERT_EQ(v.T, 13);
        const auto grown = voxelsOf(v);
        const Dims g{4, 3, 2, 13};
        for (int t = 0; t < 13; ++t) {
            // Baseline: new phases 0 to 3 all show old phase 0 (three copies and the phase
            // itself), and phase 12 shows old phase 9. Endline: phases 0 to 9 stay put and 10 to
            // 12 repeat phase 9.
            const int source = baseline ? std::max(t - 3, 0) : std::min(t, 9);
            EXPECT_EQ(phaseOf(grown, g, t), phaseOf(original, d, source)) << "phase " << t;
        }
    }
}

TEST(VolumeToolRun, CloningNothingOrOutsideTheIndexRangeLeavesTheSeries) {
    const Dims d{4, 3, 2, 10};
    const auto original = test::randomVolume<int16_t>(d, -50, 50, 8);
    for (int32_t added : {0, -1, maxAddedPhases(4, 3, 2, 10) + 1}) {
        SCOPED_TRACE(added);
        ToolVolume v = toolVolumeOf(original, d);
        VolumeToolValues values;
        values.addedPhases = added;
        const auto outcome = applyVolumeTool(VolumeTool::BaselineCloning, v, values);
        EXPECT_FALSE(outcome.changed);
        // Adding zero phases is a silent no-op; a negative count or one past the limit must be
        // explained to the user.
        EXPECT_EQ(outcome.message.empty(), added == 0);
        EXPECT_EQ(v.T, 10);
        EXPECT_EQ(voxelsOf(v), original);
    }
    // 2^31 - 1 voxels at most: a 2^20-voxel phase allows 2047 phases in all.
    EXPECT_EQ(maxAddedPhases(1024, 1024, 1, 7), 2040);
    // The limit counts the phases already there, hence 2047 - 7 = 2040 above. A series already
    // past it gives 0, not a negative number, and so does a volume with an empty side.
    EXPECT_EQ(maxAddedPhases(1024, 1024, 1, 3000), 0);
    EXPECT_EQ(maxAddedPhases(0, 1024, 1, 7), 0);
}

TEST(VolumeToolRun, FiltersGetTheDesktopValuesAndMirrorsUndoThemselves) {
    const Dims d{12, 11, 9, 2};
    const auto original = test::randomVolume<int16_t>(d, 0, 200, 9);
    VolumeToolValues values;
    values.NBCPU = 2;

    ToolVolume eroded = toolVolumeOf(original, d);
    ASSERT_TRUE(applyVolumeTool(VolumeTool::Erode, eroded, values).changed);
    auto expected = original;
    // The expected voxels come from calling the filter directly with literal arguments, while the
    // tool got default values apart from NBCPU. A changed default that alters the result therefore
    // fails here.
    MORPHERODEBUFF16(expected, d.X, d.Y, d.Z, d.T, 2, 3, morphologyNeighbourhood(2, d.X, d.Y, d.Z, d.T), 2);
    EXPECT_EQ(voxelsOf(eroded), expected);

    for (VolumeTool mirror : {VolumeTool::RevertX, VolumeTool::RevertY, VolumeTool::RevertZ, VolumeTool::RevertT}) {
        ToolVolume v = toolVolumeOf(original, d);
        ASSERT_TRUE(applyVolumeTool(mirror, v, values).changed);
        // Without this check a mirror that does nothing would pass the undo check below.
        EXPECT_NE(voxelsOf(v), original);
        applyVolumeTool(mirror, v, values);
        EXPECT_EQ(voxelsOf(v), original);
    }
    ToolVolume t = toolVolumeOf(original, d);
    applyVolumeTool(VolumeTool::RevertT, t, values);
    // With two phases, reversing time must bring phase 1 to the front, which the undo check alone
    // does not show.
    EXPECT_EQ(phaseOf(voxelsOf(t), d, 0), phaseOf(original, d, 1));
}

TEST(VolumeToolRun, NoToolAMovieOrAMissingFslToolChangesNothing) {
    const Dims d{8, 8, 4, 1};
    const auto original = test::randomVolume<int16_t>(d, 0, 200, 10);
    // The empty list gives a bin folder without programs, so the FSL tools cannot be found there.
    test::BuiltToolsApp app{{}};
    VolumeToolValues values;
    values.fsl = app.settings;
    for (VolumeTool tool : {VolumeTool::None, VolumeTool::Movie2D, VolumeTool::Movie3D, VolumeTool::BrainExtraction,
                            VolumeTool::MotionCorrection}) {
        ToolVolume v = toolVolumeOf(original, d);
        const auto outcome = applyVolumeTool(tool, v, values);
        EXPECT_FALSE(outcome.changed);
        EXPECT_EQ(voxelsOf(v), original);
        if (tool == VolumeTool::BrainExtraction)
            EXPECT_NE(outcome.message.find("Brain Extraction not available"), std::string::npos);
    }
}

TEST(VolumeToolRun, MotionCorrectionOfADynamicSeriesRunsOurMcflirt) {
    const Dims d{8, 8, 4, 3};
    const auto original = test::randomVolume<int16_t>(d, 0, 200, 11);
    // Must outlive the tool run: its destructor removes the folder that the settings name.
    test::BuiltToolsApp app{{"mcflirt"}};
    VolumeToolValues values;
    values.fsl = app.settings;
    ToolVolume v = toolVolumeOf(original, d);
    const auto outcome = applyVolumeTool(VolumeTool::MotionCorrection, v, values);
    EXPECT_TRUE(outcome.changed) << outcome.message;
    EXPECT_EQ(v.T, 3);
}

}  // namespace
}  // namespace qv
