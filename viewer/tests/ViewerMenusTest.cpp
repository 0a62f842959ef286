// The viewports' shared menus: orientation, display mode, annotation levels and fast display,
// each acting on the viewport whose button opened it.
#include <gtest/gtest.h>

#include <QAction>
#include <QSlider>
#include <QToolButton>

#include "dialogs/MenuMarks.h"
#include "support/MouseEvents.h"
#include "support/RecordingGpuViews.h"
#include "support/ViewerHarness.h"
#include "viewer/SharedMenu.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "viewer/core/state/SliceSliderRules.h"

using namespace qv;
using namespace qv::test;

namespace {

// Base fixture for these tests. Its recorder takes the place of the 3D views as soon as the viewer
// exists, so each test can check which 3D calls a menu choice made, or that it made none.
struct Menus : ViewerHarness {
    RecordingGpuViews gpuViews;
    Menus() { viewer->setGpuViews(&gpuViews); }
    // Finds a menu by its object name and type. A name that matches nothing gives null, which the
    // helpers below dereference, so the names here must equal those set in the viewer.
    SharedMenu* menu(const char* name) { return viewer->findChild<SharedMenu*>(QLatin1String(name)); }
    QAction* item(const char* menuName, const char* itemName) {
        return menu(menuName)->findChild<QAction*>(QLatin1String(itemName));
    }
    // A right click on the button opens its menu; the item is chosen.
    void choose(QToolButton* button, const char* menuName, const char* itemName) {
        // The signal is emitted directly, so no real mouse event is needed. It has to come before
        // the trigger, because opening the menu is what ties it to this button's viewport.
        emit button->customContextMenuRequested(QPoint(4, 4));
        item(menuName, itemName)->trigger();
        menu(menuName)->hide();
    }
    void orient(int k, const char* itemName) { choose(panel(k).VPOrientBtn, "OrientMn", itemName); }
    void mode(int k, const char* itemName) { choose(panel(k).VPModeBtn, "MIPMINMPRMn", itemName); }
    void display(int k, const char* itemName) { choose(panel(k).VPDispBtn, "Anotatemn", itemName); }
    // True if an action other than a separator carries a check or the default mark. Both are
    // tested because an item can show its state either way.
    bool anyMark(const char* menuName) {
        for (QAction* a : menu(menuName)->actions())
            if (!a->isSeparator() && (a->isChecked() || hasDefaultMark(a))) return true;
        return false;
    }
    // Renders straight through the renderer, bypassing the viewport, to give a reference picture
    // for comparison with what the panel shows.
    QImage render(int k, ViewportOrientation plane, int slice, bool fast) {
        QImage picture;
        renderer->DisplayVol(k, plane, slice, picture, fast);
        return picture;
    }
};

TEST(ViewerMenusTest, OrientationSetsTheRangeOfTheViewportWhoseButtonOpenedTheMenu) {
    Menus h;
    EXPECT_TRUE(h.item("OrientMn", "OrigOrientMn")->isChecked());
    EXPECT_TRUE(hasDefaultMark(h.item("OrientMn", "OrigOrientMn")));
    // The three sizes differ so that each plane has its own slider maximum: 512 gives 0..511, 300
    // gives 0..299, and the single slice gives 0..0.
    fillSlot(*h.state, 2, 512, 300, 1, [](int, int y, int x) { return x + y; });
    h.state->VFRMFILESLST[2].assign(100, "");  // entries without files: nothing is read
    // The neighbours get a range and position that no case below produces, so a change that
    // reached the wrong viewport would show.
    for (int k : {0, 1, 3}) {
        h.panel(k).VimgSld->setMaximum(7);
        h.panel(k).VimgSld->setPosition(3);
    }
    struct Case {
        const char* item;
        const char* caption;
        double max, position;
        bool track;
    };
    // The volume planes start at the truncated half of their maximum: 511 gives 255 and 299 gives
    // 149. The file list of 100 entries starts at 50, not at the 49 that this halving would give
    // for 99.
    const Case cases[] = {
        {"SagOrientMn", "S", 511, 255, true},  {"CorOrientMn", "C", 299, 149, true},
        {"TraOrientMn", "T", 0, 0, true},      {"OrigOrientMn", "O", 99, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Empties the render list, so what is read after the choice belongs to this case alone.
        h.takeRenders();
        h.orient(2, c.item);
        EXPECT_EQ(h.panel(2).VPOrientBtn->text(), QLatin1String(c.caption));
        EXPECT_DOUBLE_EQ(h.panel(2).VimgSld->minimum(), 0);
        EXPECT_DOUBLE_EQ(h.panel(2).VimgSld->maximum(), c.max);
        EXPECT_DOUBLE_EQ(h.panel(2).VimgSld->position(), c.position);
        EXPECT_EQ(h.panel(2).VPTrack->isEnabled(), c.track);
        // The menu keeps no mark after a choice, not even on the chosen item, although the
        // original orientation was marked at the start.
        EXPECT_FALSE(h.anyMark("OrientMn"));
        // The slider's own change may render viewport 3 first; the refresh renders each once.
        std::vector<int> renders = h.takeRenders();
        // Must be an ASSERT: with fewer than eight entries, end() - 8 below would point before the
        // start of the list.
        ASSERT_GE(renders.size(), 8u);
        EXPECT_EQ(std::vector<int>(renders.end() - 8, renders.end()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        for (auto r = renders.begin(); r != renders.end() - 8; ++r) EXPECT_EQ(*r, 2);
        for (int k : {0, 1, 3}) {
            EXPECT_EQ(h.panel(k).VPOrientBtn->text(), QStringLiteral("O"));
            EXPECT_DOUBLE_EQ(h.panel(k).VimgSld->maximum(), 7);
            EXPECT_DOUBLE_EQ(h.panel(k).VimgSld->position(), 3);
        }
    }
    // The same orientation again: back to the middle, the user's slice dropped.
    h.orient(2, "SagOrientMn");
    // 400 lies inside 0..511, so the slider accepts it and the return to 255 can only come from
    // the second choice.
    h.panel(2).VimgSld->setPosition(400);
    h.orient(2, "SagOrientMn");
    EXPECT_DOUBLE_EQ(h.panel(2).VimgSld->position(), 255);
}

TEST(ViewerMenusTest, AViewportWithoutAVolumeGetsAnEmptyRangeAndShowsNothing) {
    Menus h;
    h.panel(5).VimgSld->setMaximum(40);
    h.panel(5).VimgSld->setPosition(20);
    h.orient(5, "TraOrientMn");
    EXPECT_DOUBLE_EQ(h.panel(5).VimgSld->maximum(), 0);
    EXPECT_DOUBLE_EQ(h.panel(5).VimgSld->position(), 0);
    EXPECT_TRUE(h.picture(5).isNull());
    // A menu opened by no viewport button changes only the marks, and refreshes.
    h.takeRenders();
    // The viewer itself is not a viewport button, so the choice has no viewport to act on. The
    // caption stays at the "T" chosen above, and the eight renders are the refresh alone.
    h.menu("OrientMn")->setPopupComponent(h.viewer.get());
    h.item("OrientMn", "CorOrientMn")->trigger();
    EXPECT_EQ(h.panel(5).VPOrientBtn->text(), QStringLiteral("T"));
    EXPECT_FALSE(h.anyMark("OrientMn"));
    EXPECT_EQ(h.takeRenders(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(ViewerMenusTest, ANarrowerAxisThinsTheSlabAndTheSliceStaysInTheVolume) {
    Menus h;
    fillSlot(*h.state, 1, 16, 40, 60, [](int s, int y, int x) { return s + y * 3 + x * 7; });
    h.orient(1, "TraOrientMn");
    // The thickness is written straight to the state while the longer axis is shown. Only the
    // switch to the 16 columns forces it down from 20 to 7, and the knob is then 32 + 42 = 74
    // long.
    h.state->SLDTHICK[1] = 20;
    h.orient(1, "SagOrientMn");  // 16 columns: 0..15
    EXPECT_EQ(h.state->SLDTHICK[1], 7);
    EXPECT_EQ(h.panel(1).VimgSld->knobLength(), 32 + 6 * 7);
    // The slider position is not used as the slice directly: with a slab it is converted using the
    // thickness and the last index, 15, and the result must stay within 0..15.
    const int slice = slabRenderSlice(h.panel(1).VimgSld->position(), 7, 15);
    EXPECT_GE(slice, 0);
    EXPECT_LE(slice, 15);
    EXPECT_EQ(h.picture(1), h.render(1, ViewportOrientation::Sagittal, slice, false));
}

TEST(ViewerMenusTest, DisplayModeChangesCaptionAndModeAndBringsBackThe2DView) {
    Menus h;
    const QStringList files = writeSeries(h.install.app + QStringLiteral("series"), 3);
    for (const QString& f : files) h.state->VFRMFILESLST[0].push_back(f.toStdString());
    h.panel(0).VimgSld->setMaximum(2);
    h.panel(0).VimgSld->setPosition(1);
    const QImage stored = h.picture(0);
    // Two null images compare equal, so without this check the comparison after the mode change
    // could pass with nothing shown.
    ASSERT_FALSE(stored.isNull());
    h.mode(0, "MIPMn");
    EXPECT_EQ(h.panel(0).VPModeBtn->text(), QStringLiteral("I"));
    EXPECT_EQ(h.state->DISPMODE[0], DisplayMode::Maximum);
    EXPECT_EQ(h.picture(0), stored);  // "O" shows the file as stored whatever the mode
    EXPECT_FALSE(h.anyMark("MIPMINMPRMn"));

    // A GPU viewport returns to its 2D image and slider where they were; no 3D call.
    ViewportPanel& p = h.panel(6);
    p.VimgSld->setMaximum(30);
    p.VimgSld->setPosition(12);
    // Puts viewport 6 into its 3D layout by hand: 3D panel and GPU view shown, image and slider
    // hidden. Choosing a 2D mode has to reverse all four.
    h.setDisplayMode(6, "V");
    p.VRPanel->show();
    h.viewer->VIEWGPU(6)->show();
    p.VisualImg->hide();
    p.VimgSld->hide();
    h.mode(6, "MinMn");
    EXPECT_EQ(p.VPModeBtn->text(), QStringLiteral("N"));
    EXPECT_EQ(h.state->DISPMODE[6], DisplayMode::Minimum);
    // isVisibleTo asks whether the widget would show if the panel did, so the result does not
    // depend on the window being on screen.
    EXPECT_TRUE(p.VisualImg->isVisibleTo(&p));
    EXPECT_TRUE(p.VimgSld->isVisibleTo(&p));
    EXPECT_FALSE(p.VRPanel->isVisibleTo(&p));
    EXPECT_FALSE(h.viewer->VIEWGPU(6)->isVisibleTo(&p));
    EXPECT_DOUBLE_EQ(p.VimgSld->position(), 12);
    EXPECT_TRUE(h.gpuViews.calls.empty());
    EXPECT_EQ(h.state->DISPMODE[0], DisplayMode::Maximum);
}

// Viewport 0 shows slice 5 of a transversal volume; labels are compared in the picture's
// top-left corner, where the names are written.
struct Labelled : Menus {
    Labelled() {
        fillSlot(*state, 0, 32, 32, 10, [](int s, int, int) { return 10 * s; }).PNAME = "LABEL^TEST";
        orient(0, "TraOrientMn");
        // A fixed geometry makes the drag coordinates below meaningful: x = 12 is the middle of
        // the 24 pixel wide slider.
        panel(0).VimgSld->setGeometry(420, 32, 24, 384);
        takeRenders();
    }
    static QImage corner(const QImage& picture) { return picture.copy(0, 0, picture.width() / 3, picture.height() / 10); }
    // Renders the same slice again at level 0 and compares the corners; a difference means labels
    // are drawn. The level is put back afterwards, so the check leaves the state as it was.
    bool labelled() {
        const QImage shown = picture(0);
        // A full picture is 768 wide and a fast one 512 or 384. The reference must be rendered in
        // the same way, or the corners would differ in size and count as labelled.
        const bool fast = shown.width() != 768;
        const int slice = static_cast<int>(panel(0).VimgSld->position());
        const int32_t level = state->ANOTATESTATE;
        state->ANOTATESTATE = 0;
        const QImage bare = render(0, ViewportOrientation::Transversal, slice, fast);
        state->ANOTATESTATE = level;
        return corner(shown) != corner(bare);
    }
    // Leaves the button down, so the picture can be checked in mid-drag. Each drag needs a
    // release() after it.
    void drag(int toY) {
        SliceSlider* slider = panel(0).VimgSld;
        mousePress(slider, QPoint(12, 20), Qt::LeftButton);
        mouseMove(slider, QPoint(12, toY), Qt::LeftButton);
    }
    void release(int atY) { mouseRelease(panel(0).VimgSld, QPoint(12, atY), Qt::LeftButton); }
};

TEST(ViewerMenusTest, AnnotationLevelsAndFastDisplayDecideSizeAndLabels) {
    Labelled h;
    h.viewer->VimgSldChange(0);
    EXPECT_TRUE(h.labelled());

    // "No Annotations": no labels during a drag nor after it.
    h.display(0, "NoneAnotateMn");
    EXPECT_TRUE(h.item("Anotatemn", "NoneAnotateMn")->isChecked());
    EXPECT_TRUE(hasDefaultMark(h.item("Anotatemn", "NoneAnotateMn")));
    EXPECT_FALSE(h.item("Anotatemn", "FullAnotateMn")->isChecked());
    h.drag(200);
    EXPECT_FALSE(h.labelled());
    h.release(200);
    EXPECT_EQ(h.picture(0).size(), QSize(768, 768));
    EXPECT_FALSE(h.labelled());

    // "Full Annotations" with "Fast Display": fast pictures without labels; off again brings
    // the labels back.
    h.display(0, "FullAnotateMn");
    EXPECT_TRUE(h.labelled());
    h.display(0, "DspFastMn");
    EXPECT_TRUE(h.item("Anotatemn", "DspFastMn")->isChecked());
    EXPECT_TRUE(h.state->DSPFASTSTATE && h.state->BAKDSPFASTSTATE);
    EXPECT_EQ(h.state->ANOTATESTATE, 2);
    EXPECT_EQ(h.picture(0).size(), QSize(512, 512));
    EXPECT_FALSE(h.labelled());
    h.state->HRFASTDISPSTATE = false;
    // The flag was set directly in the state, which repaints nothing, so a refresh is needed
    // before the fast picture drops from 512 to 384.
    h.viewer->refreshvisualfrm();
    EXPECT_EQ(h.picture(0).size(), QSize(384, 384));
    // The same item is a toggle: the second choice ends fast display, and the full size and the
    // labels return without choosing a level again.
    h.display(0, "DspFastMn");
    EXPECT_FALSE(h.item("Anotatemn", "DspFastMn")->isChecked());
    EXPECT_FALSE(hasDefaultMark(h.item("Anotatemn", "DspFastMn")));
    EXPECT_EQ(h.picture(0).size(), QSize(768, 768));
    EXPECT_TRUE(h.labelled());

    // A level chosen twice: the same marks and level, rendered again.
    h.takeRenders();
    h.display(0, "PartialAnotateMn");
    h.display(0, "PartialAnotateMn");
    EXPECT_EQ(h.state->ANOTATESTATE, 1);
    EXPECT_TRUE(h.item("Anotatemn", "PartialAnotateMn")->isChecked());
    EXPECT_FALSE(h.item("Anotatemn", "FullAnotateMn")->isChecked() || h.item("Anotatemn", "NoneAnotateMn")->isChecked());
    // Two choices with eight viewports each: choosing the level already set still renders
    // everything.
    EXPECT_EQ(h.takeRenders().size(), 16u);
    EXPECT_TRUE(h.gpuViews.calls.empty());
}

TEST(ViewerMenusTest, AResetKeepsTheChosenLevelForTheNextDrag) {
    Labelled h;
    h.display(0, "NoneAnotateMn");
    // The reset puts the current level back to 2 but leaves the chosen level, 0, in the backup.
    // The two differ until the next drag ends, when the current level is 0 again.
    h.viewer->ClearVFrmVar();
    EXPECT_EQ(h.state->ANOTATESTATE, 2);
    EXPECT_EQ(h.state->BAKANOTSTATE, 0);
    fillSlot(*h.state, 0, 32, 32, 10, [](int s, int, int) { return 10 * s; });
    h.orient(0, "TraOrientMn");
    h.drag(200);
    h.release(200);
    EXPECT_EQ(h.state->ANOTATESTATE, 0);
    EXPECT_FALSE(h.labelled());
}

TEST(ViewerMenusTest, FastDisplayFromAGpuViewportRebuildsItsVolume) {
    Menus h;
    h.setDisplayMode(3, "V");
    fillSlot(*h.state, 3, 8, 8, 4, [](int s, int, int) { return s; });
    // The 3D window is kept as a low end and a width: -100 with 600 gives the high end 500
    // expected in the recorded call.
    h.state->LOWDISPTHR[3] = -100;
    h.state->VRDISPMAX[3] = 600;
    h.display(3, "DspFastMn");
    // The order matters: the volume is loaded first, then windowed, and only then is the view told
    // to redraw.
    EXPECT_EQ(h.gpuViews.calls, (std::vector<std::string>{"LOADMEM 3", "SETDISPLAYMINMAX -100.000000 500.000000 3",
                                                          "invalidate 3"}));
    h.gpuViews.calls.clear();
    // Viewport 3 is still in 3D mode, yet nothing is recorded: the viewport that opened the menu
    // decides, while the fast display flag itself is shared and goes off.
    h.display(2, "DspFastMn");  // a 2D viewport: no 3D call
    EXPECT_TRUE(h.gpuViews.calls.empty());
    EXPECT_FALSE(h.state->DSPFASTSTATE);
}

}  // namespace
