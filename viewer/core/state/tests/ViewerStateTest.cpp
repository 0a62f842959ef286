/*
 * Exercises the state the viewports share: starting values, clearing, the two coordinate
 * conversions, the caption codes and the setters that report changes. Settings live in one record
 * per viewport, and the named tables reach the same fields, so a value written through one is read
 * through the other. Setters report through the viewportChanged hook, while a direct write reports
 * nothing, which the cases use to prepare a value. Volumes sit in slots of their own, and copies
 * of a slot can share voxel storage.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "viewer/core/state/ViewerState.h"

namespace qv {
namespace {

// The starting values are not those a reset leaves: LOWDISPTHR starts at 1 and CENTERFACT at 1,
// whereas ClearVFrmVar sets them to 0 and 250.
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
    // Two frames of two slices lie one after another in the storage, so it takes 2 x 2 = 4 slices
    // of 2 x 2 pixels, 16 voxels in all.
    v.DATA.allocate(4, 2, 2);
    // The backup gets storage of its own, so emptying DATA says nothing about it and its survival
    // is checked separately.
    v.BCKDATA = v.DATA.deepCopy();
    v.LOADEDSTATE = true;
    v.FILEPATH = "/store/a/";
    v.CTINTERCEPT = -1024;
    v.MODALITY = "CT";
    v.VOLBORDER = {10, 90, 10, 90, 10, 90};
    v.VOLBORDERSTATE = true;
    v.SLICELOC[3][2] = 5;
    v.VOLVOI[1] = {1, 2};
    // The slot is cleared in place: v still refers to it, and the checks below read the result
    // through that reference.
    s.ClearVisualVol(3);
    EXPECT_FALSE(v.LOADEDSTATE);
    EXPECT_EQ(v.XDIM + v.YDIM + v.ZDIM + v.TDIM, 0);
    EXPECT_TRUE(v.DATA.empty());
    EXPECT_TRUE(v.FILEPATH.empty());
    // The cleared value is -1, not 0 as for the dimensions and slice locations.
    EXPECT_FLOAT_EQ(v.VOISLICENB, -1);
    EXPECT_TRUE(v.VOLVOI[1].empty());
    EXPECT_FLOAT_EQ(v.SLICELOC[3][2], 0);
    // From here on come the fields that outlive the clearing. Resetting the slot by assigning a
    // fresh VolumeData would lose them.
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
    // The shape stays the same, yet the allocation must hand out new storage. If it reused the
    // shared block, the 7 written next would replace the 42 in the source slot.
    s.FUSEDVOL[0].DATA.allocate(2, 2, 2);  // the overlay gets voxels of its own
    s.FUSEDVOL[0].DATA(1, 1, 1) = 7;
    EXPECT_EQ(s.VISUALVOL[0].DATA(1, 1, 1), 42);
}

TEST(ViewerState, ResetSetsTheViewBackAndEmptiesEverySlot) {
    ViewerState s;
    // Each field first gets a value that differs from the one expected after the reset, so a field
    // the reset skips shows up.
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
    // One call covers both the view settings and the volume slots. BKVRDISPMAX and DSPFASTSTATE
    // pass through it unchanged, so a caller who wants them back at their start has to set them
    // separately.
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
    // The tables are filled from index 1. The first argument moves 0.5 x 2 = 1 along the row (x 10
    // to 11), the second 2 x 3 = 6 along the column (z 30 to 24), and the third 1.5 x 4 = 6 along
    // the normal (y 20 to 26).
    s.PointCoord(0.5f, 2.0f, 1.5f);
    EXPECT_FLOAT_EQ(s.PCPCOORD[1], 11);
    EXPECT_FLOAT_EQ(s.PCPCOORD[2], 26);
    EXPECT_FLOAT_EQ(s.PCPCOORD[3], 24);
}

// The button captions are the only place the letters are read or written.
TEST(ViewerState, ViewportCodesAndTheirCaptions) {
    // An empty optional means that the caption is no code of that kind; both are empty for a
    // caption that neither function knows.
    struct Case {
        std::string caption;
        std::optional<ViewportOrientation> orientation;
        std::optional<DisplayMode> mode;
    };
    // Captions match exactly: a small t and the longer TRA are refused although T is an
    // orientation.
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
    // Both functions see every caption, so an orientation letter must not pass as a display mode
    // or the other way round. Known codes are also turned back into their caption.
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
    // The result is measured along the image axes, not x, y and z: X is the distance along the row
    // (y = 4), Y along the column (-z = -5) and Z along the normal (-x = -3).
    const Point3D r = s.getSliceCoord(3, 4, 5);
    EXPECT_FLOAT_EQ(r.X, 4);
    EXPECT_FLOAT_EQ(r.Y, -5);
    EXPECT_FLOAT_EQ(r.Z, -3);
}

// Each setter changes the record, tells the change once, and tells nothing when the value stays.
TEST(ViewerState, SettersChangeTheRecordAndTellEachChangeOnce) {
    // The order in told counts as well: where one call changes a range and the value within it,
    // the range is reported first.
    struct Case {
        const char* what;
        std::function<void(ViewerState&)> set;
        std::vector<ViewportField> told;
        std::function<bool(const ViewportRecord&)> holds;
    };
    const Case cases[] = {
        {"orientation", [](ViewerState& s) { s.setOrientation(2, ViewportOrientation::Sagittal); },
         {ViewportField::Orientation}, [](const ViewportRecord& r) { return r.orientation == ViewportOrientation::Sagittal; }},
        {"tool", [](ViewerState& s) { s.setTool(2, 'D'); }, {ViewportField::Tool},
         [](const ViewportRecord& r) { return r.tool == 'D'; }},
        {"mode", [](ViewerState& s) { s.setDisplayMode(2, DisplayMode::Maximum); }, {ViewportField::DisplayMode},
         [](const ViewportRecord& r) { return r.DISPMODE == DisplayMode::Maximum; }},
        {"colour table", [](ViewerState& s) { s.setColourTable(2, "Hot Metal"); }, {ViewportField::ColourTable},
         [](const ViewportRecord& r) { return r.VPLut == "Hot Metal"; }},
        {"opacity past its range", [](ViewerState& s) { s.setOpacity(2, 300); }, {ViewportField::Opacity},
         [](const ViewportRecord& r) { return r.VPOpac == 255; }},
        {"opacity range below the value",
         [](ViewerState& s) {
             // Written directly, so this 200 is not reported. Lowering the range to 100 then pulls
             // the value down with it and reports both.
             s.VPOpac[2] = 200;
             s.setOpacityRange(2, 100);
         },
         {ViewportField::OpacityRange, ViewportField::Opacity},
         [](const ViewportRecord& r) { return r.VPOpacMax == 100 && r.VPOpac == 100; }},
        {"phase past its range", [](ViewerState& s) { s.setPhase(2, 3); }, {}, [](const ViewportRecord& r) { return r.VPTrack == 1; }},
        {"phase range, then phase",
         [](ViewerState& s) {
             // The range has to come first. With the starting range a phase of 3 is cut back to 1,
             // which is the value already held, so nothing is reported.
             s.setPhaseRange(2, 4);
             s.setPhase(2, 3);
         },
         {ViewportField::PhaseRange, ViewportField::Phase},
         [](const ViewportRecord& r) { return r.VPTrackMax == 4 && r.VPTrack == 3; }},
        {"a loaded series' first phase",
         [](ViewerState& s) {
             // The phase goes from 2 back to 1 here, but PhaseRange is the one field reported. A
             // listener that shows the phase must therefore read it again when the range changes.
             s.VPTrack[2] = 2;
             s.showFirstPhase(2, 5);
         },
         {ViewportField::PhaseRange}, [](const ViewportRecord& r) { return r.VPTrackMax == 5 && r.VPTrack == 1; }},
        {"slice range, then position",
         [](ViewerState& s) {
             s.setSliceRange(2, 0, 9);
             s.setSlicePosition(2, 5.5);
         },
         {ViewportField::SliceRange, ViewportField::SlicePosition},
         [](const ViewportRecord& r) { return r.VimgSld.Max == 9 && r.VimgSld.Position == 5.5; }},
        {"a range below the position",
         [](ViewerState& s) {
             // The values are the lower end, the upper end and the position: 7 lies in 0..9 but is
             // pulled to 4 by the new range.
             s.viewports[2].VimgSld = {0, 9, 7};
             s.setSliceRange(2, 0, 4);
         },
         {ViewportField::SliceRange, ViewportField::SlicePosition},
         [](const ViewportRecord& r) { return r.VimgSld.Max == 4 && r.VimgSld.Position == 4; }},
        {"the same position", [](ViewerState& s) { s.setSlicePosition(2, 0); }, {},
         [](const ViewportRecord& r) { return r.VimgSld.Position == 0; }},
        {"slab", [](ViewerState& s) { s.setSlabThickness(2, 3); }, {ViewportField::Slab},
         [](const ViewportRecord& r) { return r.SLDTHICK == 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh state for each case keeps values and reports of the previous one out.
        ViewerState s;
        std::vector<ViewportField> told;
        // The hook is in place before the setter runs and receives the zero-based viewport index
        // with the field.
        s.viewportChanged = [&](int k, ViewportField field) {
            EXPECT_EQ(k, 2);
            told.push_back(field);
        };
        c.set(s);
        EXPECT_EQ(told, c.told);
        EXPECT_TRUE(c.holds(s.viewports[2]));
        // The other viewports keep their records.
        EXPECT_EQ(s.viewports[1].orientation, ViewportOrientation::AsStored);
        // These are starting values, so a setter that wrote to a neighbouring record would be
        // noticed.
        EXPECT_EQ(s.viewports[1].tool, 'U');
        EXPECT_EQ(s.viewports[1].VPLut, "GrayScale");
    }
}

// The tables under the Parts' names are the records' fields, not copies of them.
TEST(ViewerState, TheTablesAreTheRecordsFields) {
    ViewerState s;
    // One write goes through a table and one through a record, and each is read back from the
    // other side.
    s.VARZOOMVAL[4] = 2.5f;
    s.viewports[4].LOWDISPTHR = -100;
    EXPECT_FLOAT_EQ(s.viewports[4].VARZOOMVAL, 2.5f);
    EXPECT_EQ(s.LOWDISPTHR[4], -100);
    // Copying the table out gathers one value per viewport: index 4 carries the new -100, while
    // index 3 still has its starting 1.
    const PerViewport<int32_t> thresholds = s.LOWDISPTHR;
    EXPECT_EQ(thresholds[4], -100);
    EXPECT_EQ(thresholds[3], 1);
}

}  // namespace
}  // namespace qv
