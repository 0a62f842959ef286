#include <gtest/gtest.h>

#include "viewer/core/state/ViewerState.h"

namespace qv {
namespace {

TEST(ViewerState, StartsAsAfterProgramStartUp) {
    const ViewerState s;
    for (int i = 0; i < kViewports; ++i) {
        EXPECT_EQ(s.LOWDISPTHR[i], 1);
        EXPECT_FLOAT_EQ(s.CENTERFACT[i], 1.0f);
        EXPECT_FLOAT_EQ(s.VARZOOMVAL[i], 1.0f);
        EXPECT_EQ(s.DISPMODE[i], DisplayMode::Mean);
        EXPECT_EQ(s.GMOUSE[i].Y, -1);
        EXPECT_EQ(s.VISUALVOL[i].VOLBORDER, (std::array<int32_t, 6>{1, 99, 1, 99, 1, 99}));
        EXPECT_FALSE(s.VISUALVOL[i].LOADEDSTATE);
    }
    EXPECT_EQ(s.ANOTATESTATE, 2);
    EXPECT_TRUE(s.HRFASTDISPSTATE);
    EXPECT_EQ(s.NBCPU, 8);
    EXPECT_EQ(s.ICONST, 384);
    EXPECT_EQ(s.GCLEARCOLOR, (TRGBA{0, 0, 0, 255}));
}

TEST(ViewerState, ClearingASlotKeepsBackupRescaleAndStrippingBox) {
    ViewerState s;
    VolumeData& v = s.VISUALVOL[3];
    v.XDIM = v.YDIM = v.ZDIM = v.TDIM = 2;
    v.DATA.allocate(4, 2, 2);
    v.BCKDATA = v.DATA.deepCopy();
    v.LOADEDSTATE = true;
    v.FILEPATH = "/store/a/";
    v.CTINTERCEPT = -1024;
    v.MODALITY = "CT";
    v.VOLBORDER = {10, 90, 10, 90, 10, 90};
    v.VOLBORDERSTATE = true;
    v.SLICELOC[3][2] = 5;
    v.VOLVOI[1] = {1, 2};
    s.ClearVisualVol(3);
    EXPECT_FALSE(v.LOADEDSTATE);
    EXPECT_EQ(v.XDIM + v.YDIM + v.ZDIM + v.TDIM, 0);
    EXPECT_TRUE(v.DATA.empty());
    EXPECT_TRUE(v.FILEPATH.empty());
    EXPECT_FLOAT_EQ(v.VOISLICENB, -1);
    EXPECT_TRUE(v.VOLVOI[1].empty());
    EXPECT_FLOAT_EQ(v.SLICELOC[3][2], 0);
    EXPECT_EQ(v.BCKDATA.size(), 16u);
    EXPECT_FLOAT_EQ(v.CTINTERCEPT, -1024);
    EXPECT_EQ(v.MODALITY, "CT");
    EXPECT_EQ(v.VOLBORDER, (std::array<int32_t, 6>{10, 90, 10, 90, 10, 90}));
    EXPECT_TRUE(v.VOLBORDERSTATE);
}

TEST(ViewerState, SlotCopiesShareVoxelsUntilTheWriterAllocates) {
    ViewerState s;
    s.VISUALVOL[0].DATA.allocate(2, 2, 2);
    s.VISUALVOL[0].DATA(1, 1, 1) = 42;
    s.FUSEDVOL[0] = s.VISUALVOL[0];
    EXPECT_TRUE(s.FUSEDVOL[0].DATA.sharesWith(s.VISUALVOL[0].DATA));
    s.FUSEDVOL[0].DATA.allocate(2, 2, 2);  // the overlay gets voxels of its own
    s.FUSEDVOL[0].DATA(1, 1, 1) = 7;
    EXPECT_EQ(s.VISUALVOL[0].DATA(1, 1, 1), 42);
}

TEST(ViewerState, ResetSetsTheViewBackAndEmptiesEverySlot) {
    ViewerState s;
    for (int i = 0; i < kViewports; ++i) {
        s.VFRMFILESLST[i] = {"/a.dcm"};
        s.VARZOOMVAL[i] = 3;
        s.SLDTHICK[i] = 4;
        s.DISPMODE[i] = DisplayMode::Volume;
        s.LOWDISPTHR[i] = -100;
        s.BKVRDISPMAX[i] = 9;
        s.VISUALVOL[i].LOADEDSTATE = true;
        s.VISUALVOL[i].FILEPATH = "/store/x/";
        s.VISUALVOL[i].DATA.allocate(1, 1, 1);
    }
    s.REFLINESTATE = s.SYNCSERSTATE = true;
    s.DSPFASTSTATE = true;
    s.ClearVFrmVar();
    for (int i = 0; i < kViewports; ++i) {
        EXPECT_TRUE(s.VFRMFILESLST[i].empty());
        EXPECT_FLOAT_EQ(s.VARZOOMVAL[i], 1.0f);
        EXPECT_EQ(s.SLDTHICK[i], 0);
        EXPECT_EQ(s.DISPMODE[i], DisplayMode::Mean);
        EXPECT_EQ(s.LOWDISPTHR[i], 0);
        EXPECT_FLOAT_EQ(s.CENTERFACT[i], 250.0f);
        EXPECT_FLOAT_EQ(s.WINDOWFACT[i], 500.0f);
        EXPECT_FLOAT_EQ(s.BKVRDISPMAX[i], 9);  // kept
        EXPECT_EQ(s.VPCOLORBUFF[i], 0x808080u);
        EXPECT_FALSE(s.VISUALVOL[i].LOADEDSTATE);
        EXPECT_TRUE(s.VISUALVOL[i].FILEPATH.empty());
        EXPECT_TRUE(s.VISUALVOL[i].DATA.empty());
        EXPECT_FALSE(s.FUSEDVOL[i].LOADEDSTATE);
    }
    EXPECT_FALSE(s.REFLINESTATE);
    EXPECT_FALSE(s.SYNCSERSTATE);
    EXPECT_TRUE(s.DSPFASTSTATE);  // kept: only the display menu sets it
}

TEST(ViewerState, PointCoordWalksRowsColumnsAndSlices) {
    ViewerState s;
    // Rows along x, columns along -z: the slice normal is +y.
    s.PCIOP[1] = 1;
    s.PCIOP[6] = -1;
    s.PCPPOS[1] = 10;
    s.PCPPOS[2] = 20;
    s.PCPPOS[3] = 30;
    s.PCRCOORD[1] = 2;
    s.PCRCOORD[2] = 3;
    s.PCRCOORD[3] = 4;
    s.PointCoord(0.5f, 2.0f, 1.5f);
    EXPECT_FLOAT_EQ(s.PCPCOORD[1], 11);
    EXPECT_FLOAT_EQ(s.PCPCOORD[2], 26);
    EXPECT_FLOAT_EQ(s.PCPCOORD[3], 24);
}

// The button captions are the only place the letters are read or written.
TEST(ViewerState, ViewportCodesAndTheirCaptions) {
    struct Case {
        std::string caption;
        std::optional<ViewportOrientation> orientation;
        std::optional<DisplayMode> mode;
    };
    const Case cases[] = {
        {"O", ViewportOrientation::AsStored, std::nullopt},
        {"C", ViewportOrientation::Coronal, std::nullopt},
        {"S", ViewportOrientation::Sagittal, std::nullopt},
        {"T", ViewportOrientation::Transversal, std::nullopt},
        {"M", std::nullopt, DisplayMode::Mean},
        {"I", std::nullopt, DisplayMode::Maximum},
        {"N", std::nullopt, DisplayMode::Minimum},
        {"V", std::nullopt, DisplayMode::Volume},
        {"t", std::nullopt, std::nullopt},
        {"TRA", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(viewportOrientationOf(c.caption), c.orientation) << c.caption;
        EXPECT_EQ(displayModeOf(c.caption), c.mode) << c.caption;
        if (c.orientation) {
            EXPECT_EQ(codeOf(*c.orientation), c.caption);
        }
        if (c.mode) {
            EXPECT_EQ(codeOf(*c.mode), c.caption);
        }
    }
}

TEST(ViewerState, getSliceCoordProjectsOntoRowColumnAndNormal) {
    ViewerState s;
    // Sagittal: rows along +y, columns along -z, so the normal is -x.
    s.PCIOP[2] = 1;
    s.PCIOP[6] = -1;
    const Point3D r = s.getSliceCoord(3, 4, 5);
    EXPECT_FLOAT_EQ(r.X, 4);
    EXPECT_FLOAT_EQ(r.Y, -5);
    EXPECT_FLOAT_EQ(r.Z, -3);
}

}  // namespace
}  // namespace qv
