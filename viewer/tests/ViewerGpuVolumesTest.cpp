#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "viewer/ViewerGpuVolumes.h"
#include "support/SeriesWriter.h"
#include "support/SlotFilling.h"

namespace qv::gpu {
namespace {

using testing::fillSlot;

// A viewer and the eight GPU volumes; console lines are kept, not shown.
struct Viewer : ::testing::Test {
    ViewerState state;
    std::unique_ptr<ViewerGpuVolumes> gpu;

    void SetUp() override {
        ::testing::internal::CaptureStdout();
        gpu = std::make_unique<ViewerGpuVolumes>(state);
        console();
    }
    std::string console() {
        const std::string lines = ::testing::internal::GetCapturedStdout();
        ::testing::internal::CaptureStdout();
        return lines;
    }
    void TearDown() override { ::testing::internal::GetCapturedStdout(); }
    // Opens, through the series loader with this viewer's GPU copy, four 32 x 32 MR slices whose
    // voxels count 0 to 4095 in storage order.
    bool loadRamp(int viewport, const char* folderName) {
        const std::filesystem::path folder = qv::testing::freshFolder(folderName);
        std::vector<std::string> files;
        for (int z = 0; z < 4; ++z) {
            DICOMdata d = qv::testing::sliceRecord("MR", 32, 32);
            d.XYZLOC[3] = 10.0 * z;
            std::vector<int16_t> pixels(32 * 32);
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<int16_t>(z * 1024 + i);
            files.push_back(qv::testing::writeSlice(folder / ("mr" + std::to_string(z) + ".dcm"), d, pixels));
        }
        LoadHooks hooks;
        hooks.appFolder = QV_APP_DIR;
        hooks.loadGpuCopy = gpu->loadGpuCopyHook();
        return loadvolume(state, viewport, files, true, hooks).loaded();
    }
};

TEST_F(Viewer, EachViewportStartsWithThePlaceholder) {
    for (int v = 0; v < kViewports; ++v) {
        const TNIfTI& n = (*gpu)[v];
        EXPECT_EQ(n.DIM(), (TVec3i{64, 64, 64}));
        EXPECT_EQ(n.HEADER().DATATYPE, kNiftiUInt8);
        EXPECT_EQ(n.VOLRGBA().size(), size_t{64} * 64 * 64);
        EXPECT_EQ(n.SCALE(), TVec3(1, 1, 1));
    }
    TNIfTI& first = (*gpu)[0];
    const float low = first.DISPLAYMIN(), high = first.DISPLAYMAX();
    first.GPULOADDONE();
    EXPECT_TRUE(first.VOLRGBA().empty());
    EXPECT_EQ(first.DIM(), (TVec3i{64, 64, 64}));
    EXPECT_EQ(first.SCALE(), TVec3(1, 1, 1));
    EXPECT_EQ(first.DISPLAYMIN(), low);
    EXPECT_EQ(first.DISPLAYMAX(), high);
}

TEST_F(Viewer, AutomaticWindowOfEveryValueOnce) {
    fillSlot(state.VISUALVOL[2], 16, 16, 16, 1, [](int32_t x, int32_t y, int32_t z, int32_t) {
        return static_cast<int16_t>((z * 16 + y) * 16 + x);
    });
    state.VPOpac[2] = 128;  // as the 3D presets set it
    TNIfTI& n = (*gpu)[2];
    gpu->LOADMEM(2);
    EXPECT_EQ(console(), "int16 range 0...4095\nint16 window 41...4054\nWindow 41..4054\n");
    EXPECT_EQ(n.VOLUMEMIN(), 0);
    EXPECT_EQ(n.VOLUMEMAX(), 4095);
    EXPECT_EQ(n.DISPLAYMIN(), 41);
    EXPECT_EQ(n.DISPLAYMAX(), 4054);
    EXPECT_EQ(n.SCALE(), TVec3(0.5f, 0.5f, 1));
    EXPECT_EQ(n.HEADER().DATATYPE, kNiftiInt16);
    // Grey, opacity 128 of 255: a voxel at the window's top gets (255, 255, 255, 128).
    ASSERT_EQ(n.VOLRGBA().size(), 4096u);
    EXPECT_EQ(n.VOLRGBA()[4054], (TRGBA{255, 255, 255, 128}));
    EXPECT_EQ(n.VOLRGBA()[41], (TRGBA{0, 0, 0, 0}));
}

TEST_F(Viewer, FlatFrameTakesTheTopEntryEverywhere) {
    fillSlot(state.VISUALVOL[0], 5, 4, 3, 2, [](int32_t, int32_t, int32_t, int32_t t) { return int16_t(t == 1 ? 700 : 5); });
    state.VPTrack[0] = 2;
    state.VPLut[0] = "Hot Metal";
    state.VPOpac[0] = 255;
    TNIfTI& n = (*gpu)[0];
    gpu->LOADMEM(0);
    EXPECT_EQ(n.DISPLAYMIN(), 700);
    EXPECT_EQ(n.DISPLAYMAX(), 700);
    for (const TRGBA& p : n.VOLRGBA()) ASSERT_EQ(p, (TRGBA{255, 255, 255, 255}));
    // A window of width 0 and one of NaN return normally.
    gpu->SETDISPLAYMINMAX(std::nanf(""), std::nanf(""), 0);
    EXPECT_EQ(n.VOLRGBA().size(), 60u);
}

TEST_F(Viewer, WindowingUsesTheViewportsControlsAndThreads) {
    fillSlot(state.VISUALVOL[5], 9, 7, 5, 1, [](int32_t x, int32_t y, int32_t z, int32_t) {
        return static_cast<int16_t>(x * 37 - y * 11 + z * 101);
    });
    state.VPLut[5] = "Blue Ice";
    state.VPOpac[5] = 30;
    state.VPOpacMax[5] = 60;
    TNIfTI& n = (*gpu)[5];
    state.NBCPU = 1;
    gpu->LOADMEM(5);
    gpu->SETDISPLAYMINMAX(400, 100, 5);  // high below low
    const TRGBAs single = n.VOLRGBA();
    state.NBCPU = 8;
    gpu->SETDISPLAYMINMAX(400, 100, 5);
    EXPECT_EQ(n.VOLRGBA(), single);
    n.applyWindow("Blue Ice", 30, 60, 1);
    EXPECT_EQ(n.VOLRGBA(), single);
    // Above the high end: Blue Ice entry 255 with alpha trunc(255 × 30 / 60).
    EXPECT_EQ(single[4 * 63 + 6 * 9 + 8], (TRGBA{0, 255, 255, 127}));
}

TEST_F(Viewer, FusedBandsFollowHowTheVoxelsWerePrepared) {
    VolumeData& base = state.VISUALVOL[1];
    VolumeData& overlay = state.FUSEDVOL[1];
    fillSlot(base, 4, 4, 2, 1, [](int32_t x, int32_t, int32_t, int32_t) { return int16_t(100 + x); });
    fillSlot(overlay, 4, 4, 2, 1, [](int32_t x, int32_t y, int32_t, int32_t) { return int16_t(x == 0 && y == 0 ? 0 : 50); });
    state.LOWDISPTHR[1] = 0;
    state.VPOpac[1] = 255;
    state.VPLut[1] = "Red";
    TNIfTI& n = (*gpu)[1];
    gpu->LOADMEM(1);
    ASSERT_TRUE(n.fusedCodes());
    // (0, 0, 0): no overlay, the base's lowest voxel: code 0, transparent. (1, 0, 0): the
    // overlay's largest voxel: code 2048, Red entry 255.
    EXPECT_EQ(n.VOLRGBA()[0], (TRGBA{0, 0, 0, 0}));
    EXPECT_EQ(n.VOLRGBA()[1], (TRGBA{255, 0, 0, 255}));
    // The overlay is emptied later: a new window still reads the voxels as fusion codes
    // (read as an intensity in 0..5000, code 2048 would be entry 104).
    state.ClearFusedVol(1);
    gpu->SETDISPLAYMINMAX(0, 5000, 1);
    EXPECT_EQ(n.VOLRGBA()[1], (TRGBA{255, 0, 0, 255}));
    gpu->LOADMEM(1);
    EXPECT_FALSE(n.fusedCodes());
    EXPECT_EQ(n.DISPLAYMIN(), 100);
    EXPECT_EQ(n.DISPLAYMAX(), 103);
    EXPECT_EQ(n.VOLRGBA()[1].A, 85) << "the base's 101 in its own window 100..103";
}

TEST_F(Viewer, EmptySlotGivesAnEmptyVolume) {
    state.DSPFASTSTATE = true;
    TNIfTI& n = (*gpu)[7];
    gpu->LOADMEM(7);
    EXPECT_TRUE(n.VOLRGBA().empty());
    EXPECT_EQ(n.DIM(), (TVec3i{0, 0, 0}));
    EXPECT_EQ(n.DISPLAYMIN(), 0);
    EXPECT_EQ(n.DISPLAYMAX(), 0);
    EXPECT_EQ(n.SCALE(), TVec3(1, 1, 1)) << "the box keeps its proportions";
    gpu->SETDISPLAYMINMAX(-5, 5, 7);
    EXPECT_TRUE(n.VOLRGBA().empty());
}

TEST_F(Viewer, FastDisplayRebuildHalvesTheSlotUnderThe3DWindow) {
    fillSlot(state.VISUALVOL[3], 6, 6, 4, 1, [](int32_t x, int32_t, int32_t, int32_t) { return int16_t(x * 100); });
    state.DSPFASTSTATE = true;
    state.LOWDISPTHR[3] = 100;
    state.VRDISPMAX[3] = 255;
    TNIfTI& n = (*gpu)[3];
    gpu->LOADMEM(3);
    gpu->SETDISPLAYMINMAX(100, 100 + 255, 3);
    EXPECT_EQ(n.DIM(), (TVec3i{3, 3, 2}));
    EXPECT_EQ(n.DISPLAYMIN(), 100);
    EXPECT_EQ(n.DISPLAYMAX(), 355);
    EXPECT_EQ(n.VOLRGBA()[1].R, 100) << "every second column: the second voxel is x = 2, 200";
}

TEST_F(Viewer, LoadedSeriesGetsItsAutomaticWindowAs3DWindow) {
    ASSERT_TRUE(loadRamp(4, "gpu-copy"));
    const TNIfTI& n = (*gpu)[4];
    EXPECT_EQ(n.DIM(), (TVec3i{32, 32, 4}));
    EXPECT_EQ(n.DISPLAYMIN(), 41);
    EXPECT_EQ(n.DISPLAYMAX(), 4054);
    EXPECT_EQ((std::array<float, 4>{state.VRDISPMIN[4], state.VRDISPMAX[4], state.BKVRDISPMIN[4], state.BKVRDISPMAX[4]}),
              (std::array<float, 4>{41, 4054, 41, 4054}));
}

// Opening a series makes no RGBA volume: it is made from the slot's voxels as they are when a
// 3D view first asks for it. Voxels changed in between are the ones it shows.
TEST_F(Viewer, TheRgbaVolumeIsMadeWhenAViewFirstAsksForIt) {
    state.VPOpac[4] = 128;
    ASSERT_TRUE(loadRamp(4, "gpu-copy-deferred"));
    VoxelVolume& voxels = state.VISUALVOL[4].DATA;
    ASSERT_EQ(voxels.size(), 4096u);
    std::fill(voxels.data(), voxels.data() + voxels.size(), int16_t{4095});
    // Every voxel is now above the load's window 41..4054.
    const TRGBAs& rgba = (*gpu)[4].VOLRGBA();
    ASSERT_EQ(rgba.size(), 4096u);
    for (const TRGBA& p : rgba) ASSERT_EQ(p, (TRGBA{255, 255, 255, 128}));
}

}  // namespace
}  // namespace qv::gpu
