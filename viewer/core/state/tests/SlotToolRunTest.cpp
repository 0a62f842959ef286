#include "viewer/core/state/SlotToolRun.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/MorphologyFilter.h"

namespace qv {
namespace {

// A loaded X x Y x Z x T slot of varied voxels, its undo copy separate storage of other values.
VolumeData slotOf(int32_t X, int32_t Y, int32_t Z, int32_t T) {
    VolumeData slot;
    slot.XDIM = X, slot.YDIM = Y, slot.ZDIM = Z, slot.TDIM = T;
    slot.LOADEDSTATE = true;
    slot.DATA.allocate(T * Z, Y, X);
    for (size_t i = 0; i < slot.DATA.size(); ++i) slot.DATA.data()[i] = static_cast<int16_t>((i * 37) % 251);
    slot.BCKDATA.allocate(T * Z, Y, X);
    return slot;
}

std::vector<int16_t> voxels(const VoxelVolume& v) { return {v.data(), v.data() + v.size()}; }

TEST(SlotToolRun, AResultBecomesTheVoxelsAndTheUndoCopy) {
    VolumeData slot = slotOf(10, 9, 8, 1);
    std::vector<int16_t> expected = voxels(slot.DATA);
    MORPHERODEBUFF16(expected, 10, 9, 8, 1, 2, 3, morphologyNeighbourhood(1, 10, 9, 8, 1), 1);
    VolumeToolValues values;
    ASSERT_TRUE(runToolOnSlot(slot, VolumeTool::Erode, values).changed);
    EXPECT_EQ(voxels(slot.DATA), expected);
    EXPECT_EQ(voxels(slot.BCKDATA), expected);
    EXPECT_FALSE(slot.BCKDATA.sharesWith(slot.DATA));

    // Storage that another copy shares is not written into: the copy keeps its voxels.
    for (VolumeTool tool : {VolumeTool::RevertX, VolumeTool::Dilate}) {
        VolumeData shared = slotOf(10, 9, 8, 1);
        const VoxelVolume elsewhere = shared.DATA;
        const VoxelVolume undoElsewhere = shared.BCKDATA;
        const auto before = voxels(elsewhere);
        const auto undoBefore = voxels(undoElsewhere);
        ASSERT_TRUE(runToolOnSlot(shared, tool, values).changed);
        EXPECT_NE(voxels(shared.DATA), before);
        EXPECT_EQ(voxels(shared.BCKDATA), voxels(shared.DATA));
        EXPECT_EQ(voxels(elsewhere), before);
        EXPECT_EQ(voxels(undoElsewhere), undoBefore);
    }

    VolumeData dynamic = slotOf(3, 2, 2, 10);
    values.addedPhases = 3;
    ASSERT_TRUE(runToolOnSlot(dynamic, VolumeTool::EndlineCloning, values).changed);
    EXPECT_EQ(dynamic.TDIM, 13);
    EXPECT_EQ(dynamic.DATA.slices(), 26);
    EXPECT_EQ(dynamic.BCKDATA.slices(), 26);
}

TEST(SlotToolRun, NoRealResultLeavesTheVoxelsAndTheUndoCopy) {
    VolumeToolValues values;  // no bin/ folder: the FSL tools are missing
    values.fsl.appFolder = "/nonexistent/";
    for (VolumeTool tool : {VolumeTool::None, VolumeTool::Movie2D, VolumeTool::BrainExtraction,
                            VolumeTool::BaselineCloning}) {
        VolumeData slot = slotOf(6, 5, 4, 1);
        const auto before = voxels(slot.DATA);
        const auto undo = voxels(slot.BCKDATA);
        EXPECT_FALSE(runToolOnSlot(slot, tool, values).changed);
        EXPECT_EQ(voxels(slot.DATA), before);
        EXPECT_EQ(voxels(slot.BCKDATA), undo);
    }
    // Voxels that do not fill the slot's grid are not handed to a tool.
    VolumeData shortSlot = slotOf(6, 5, 4, 1);
    shortSlot.ZDIM = 5;
    EXPECT_FALSE(runToolOnSlot(shortSlot, VolumeTool::RevertX, values).changed);
}

}  // namespace
}  // namespace qv
