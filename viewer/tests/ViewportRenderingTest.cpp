// The viewer's one render entry: a plane's labels tell the window its picture is drawn with, a
// picture or a GPU volume that cannot be had is told once and the viewport keeps what it showed,
// and the fast, unlabelled display of a gesture ends with the gesture, also when it throws.
#include <gtest/gtest.h>

#include <QSlider>
#include <QToolButton>
#include <functional>
#include <new>
#include <stdexcept>

#include "support/RecordingGpuViews.h"
#include "support/RecordingServices.h"
#include "support/ThreadRefusal.h"
#include "support/ViewerHarness.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportMouse.h"
#include "viewer/ViewportPanel.h"
#include "viewer/render/SliceAnnotation.h"
#include "viewer/render/SliceColouring.h"

using namespace qv;
using namespace qv::test;

namespace {

// Viewports 1 and 2 show plane "T" of two slots with windows of their own, every voxel at or
// below the threshold: their pictures are black but for the labels.
struct TwoPlanes : ViewerHarness {
    RecordingGpuViews gpu;

    TwoPlanes() {
        viewer->setGpuViews(&gpu);
        const int32_t windows[2][2] = {{500, 1000}, {300, 600}};  // centre, width
        for (int k = 0; k < 2; ++k) {
            VolumeData& slot = fillSlot(*state, k, 8, 8, 6, [](int s, int y, int x) { return s + y + x; });
            placeGrid(slot);
            slot.CENTERWIDTH = windows[k][0];
            slot.WINDOWWIDTH = windows[k][1];
            state->LOWDISPTHR[k] = 32767;
            state->CENTERFACT[k] = state->WINDOWFACT[k] = 2;
            setOrientation(k, "T");
            panel(k).VimgSld->setMaximum(5);
            panel(k).VimgSld->setPosition(2);
            viewer->VimgSldChange(k);
        }
    }

    // A black picture labelled with viewport k's values and the slot's window plus its offsets.
    QImage labelledWithSlotWindow(int k) {
        const VolumeData& slot = state->VISUALVOL[k];
        DICOMdata record = shared.GDICOMDATA;
        record.PATIENTNAME = slot.PNAME;
        record.STUDYDATE = slot.STDATE;
        record.SERIENAME = slot.SERNAME;
        record.WINDOWCENTER = slot.CENTERWIDTH;
        record.WINDOWWIDTH = slot.WINDOWWIDTH;
        QImage black(768, 768, QImage::Format_ARGB32);
        black.fill(Qt::black);
        AnnotateImg(black, record, renderer->annotationView(k), false);
        return black.convertToFormat(QImage::Format_ARGB32);
    }
};

TEST(ViewportRenderingTest, APlanesLabelsShowTheWindowItsPictureIsDrawnWith) {
    struct Case {
        const char* name;
        std::function<void(TwoPlanes&)> act;
    };
    const Case cases[] = {
        {"the main window previews another series",
         [](TwoPlanes& h) {
             // What the preview's read of a file with window 40/400 leaves in the shared record.
             h.shared.GDICOMDATA.WINDOWCENTER = 40;
             h.shared.GDICOMDATA.WINDOWWIDTH = 400;
             h.viewer->VimgSldChange(0);
             h.viewer->VimgSldChange(1);
         }},
        {"viewport 1 is fused over viewport 2",
         [](TwoPlanes& h) {
             h.prompter.choices = {2};  // "Rigid"
             h.viewer->Fusion(1, 0);
             ASSERT_TRUE(h.state->FUSEDVOL[1].LOADEDSTATE);
         }},
        {"the window is dragged in viewport 1",
         [](TwoPlanes& h) {
             ViewportMouse& mouse = h.viewer->mouse();
             mouse.press(0, Qt::RightButton, {}, {100, 100});
             mouse.move(0, Qt::RightButton, {}, {110, 90});
             mouse.release(0, Qt::RightButton, {}, {110, 90});
             ASSERT_NE(h.state->VVARWINDOWVAL[0], 0);
             ASSERT_NE(h.state->VVARCENTERVAL[0], 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoPlanes h;
        c.act(h);
        for (int k = 0; k < 2; ++k)
            EXPECT_TRUE(h.picture(k).convertToFormat(QImage::Format_ARGB32) == h.labelledWithSlotWindow(k))
                << "viewport " << k + 1;
    }
}

// A slot too large for the address space: its plane's buffer cannot be allocated.
void outgrowAddressSpace(VolumeData& slot) { slot.XDIM = slot.YDIM = 1 << 24; }

TEST(ViewportRenderingTest, APlaneThatCannotBeAllocatedIsToldOnceKeepsItsPictureAndTheSliderEventGoesOn) {
    TwoPlanes h;
    RecordingGeometry geometry(*h.state);
    h.viewer->setGeometryServices(&geometry);
    const QImage before = h.picture(0).copy();
    ASSERT_FALSE(before.isNull());
    outgrowAddressSpace(h.state->VISUALVOL[0]);
    h.state->SYNCSERSTATE = true;
    h.state->VISUALVOL[0].VOISLICENB = 4;
    // A zoom drag in the border: its steps and its release, then two more slider events.
    h.viewer->VPanelMouseDown(0, Qt::RightButton, {}, {16, 300});
    h.viewer->VPanelMouseMove(0, Qt::RightButton, {}, {16, 290});
    h.viewer->VPanelMouseUp(0, Qt::RightButton, {}, {16, 290});
    h.viewer->VimgSldChange(0);
    h.viewer->VimgSldChange(0);
    EXPECT_EQ(h.prompter.messages, QStringList{QString::fromUtf8(kNoMemoryToDraw)});
    EXPECT_TRUE(h.picture(0) == before);
    // The steps after the picture: the synchronisation and the regions' check.
    EXPECT_EQ(geometry.syncs, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(h.state->VISUALVOL[0].VOISLICENB, -1);
    EXPECT_FALSE(h.state->DSPFASTSTATE);
}

// A 3D side whose volumes cannot be built.
struct NoMemoryGpuViews : RecordingGpuViews {
    void LOADMEM(int k) override {
        RecordingGpuViews::LOADMEM(k);
        throw std::bad_alloc();
    }
};

TEST(ViewportRenderingTest, AGpuVolumeThatCannotBeBuiltIsToldOnceAndTheFusionGoesOn) {
    TwoPlanes h;
    NoMemoryGpuViews gpu;
    h.viewer->setGpuViews(&gpu);
    h.prompter.choices = {2};  // "Rigid"
    EXPECT_NO_THROW(h.viewer->Fusion(1, 0));
    EXPECT_EQ(h.prompter.messages, QStringList{QString::fromUtf8(kNoMemoryToDraw)});
    EXPECT_EQ(gpu.rebuilt(), std::vector<int>{1});
    // The rest of the fusion: the overlay, its opacity (which rewindows the volume the view
    // kept) and both viewports' controls.
    EXPECT_TRUE(h.state->FUSEDVOL[1].LOADEDSTATE);
    EXPECT_EQ(h.panel(1).VPOpac->value(), 128);
    EXPECT_TRUE(h.panel(1).VPOpac->isEnabled());
    for (int k : {0, 1}) EXPECT_EQ(h.panel(k).VPOrientBtn->text(), QStringLiteral("T")) << k;
}

// A GPU volume whose worker threads cannot start, as when the system is short of memory or of
// threads: told once, as a shortage of memory.
TEST(ViewportRenderingTest, AGpuVolumeWhoseThreadsCannotStartIsToldOnceAsAShortageOfMemory) {
    ViewerHarness h;
    fillSlot(*h.state, 0, 64, 64, 16, [](int, int y, int x) { return x + y; });
    h.state->NBCPU = 4;
    {
        const RefusedThreads noThreads;
        EXPECT_FALSE(h.viewer->UpdateVRMem(0));
        EXPECT_FALSE(h.viewer->UpdateVRMem(0));
    }
    ASSERT_EQ(h.prompter.messages.size(), 1);
    EXPECT_TRUE(h.prompter.messages[0].startsWith(QString::fromUtf8(kNoMemoryToDraw)))
        << h.prompter.messages[0].toStdString();
}

// Reference lines, synchronisation and the cursor that fail in the middle of a gesture.
struct ThrowingGeometry : RecordingGeometry {
    using RecordingGeometry::RecordingGeometry;
    void SyncSer(int) override { throw std::runtime_error("synchronisation failed"); }
};

TEST(ViewportRenderingTest, AGestureThatThrowsLeavesAnnotationAndFastDisplayAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void(TwoPlanes&)> gesture;
    };
    const Case cases[] = {
        {"a knob press on the slider", [](TwoPlanes& h) { emit h.panel(0).VimgSld->pressed(Qt::LeftButton, {}); }},
        {"a window drag in the image",
         [](TwoPlanes& h) {
             ViewportMouse& mouse = h.viewer->mouse();
             mouse.press(0, Qt::RightButton, {}, {100, 100});
             mouse.move(0, Qt::RightButton, {}, {110, 90});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoPlanes h;
        ThrowingGeometry geometry(*h.state);
        h.viewer->setGeometryServices(&geometry);
        h.state->ANOTATESTATE = h.state->BAKANOTSTATE = 1;
        h.state->DSPFASTSTATE = h.state->BAKDSPFASTSTATE = false;
        h.state->SYNCSERSTATE = true;
        EXPECT_THROW(c.gesture(h), std::runtime_error);
        EXPECT_EQ(h.state->ANOTATESTATE, 1);
        EXPECT_FALSE(h.state->DSPFASTSTATE);
    }
}

}  // namespace
