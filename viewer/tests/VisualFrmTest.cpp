// The viewer window on its own: its eight viewports, the reset, the refresh, showing and
// closing, and the render entry driven by the slice sliders.
#include <gtest/gtest.h>
#include <functional>
#include <vector>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QToolButton>

#include "support/MouseEvents.h"
#include "support/ViewerHarness.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"

using namespace qv;
using namespace qv::test;

namespace {

// Qt searches the whole tree below parent, not just its direct children, and a match needs both
// the object name and the type T; a widget of another class under the right name gives null.
template <typename T>
T* child(QWidget& parent, const QString& name) {
    return parent.findChild<T*>(name);
}

// Object names count viewports from 1 while VIEWGPU and the state arrays count from 0, hence n - 1
// below. A failed ASSERT leaves the whole test, so the later viewports are then not examined.
TEST(VisualFrmTest, EightCompleteViewportsAndTheCentreColumn) {
    ViewerHarness h;
    VisualFrm& w = *h.viewer;
    EXPECT_EQ(w.objectName(), QStringLiteral("VisualFrm"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Marvolt Suite: Visualize"));
    const QStringList tables = {"GrayScale", "Rainbow", "Red", "Green", "Blue", "Hot Metal", "Blue Ice"};
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        auto name = [n](const char* stem) { return QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(n); };
        auto* panel = child<ViewportPanel>(w, name("VPanel"));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->bevelColour(), kBevelGrey);
        EXPECT_EQ(panel->geometry().size(), QSize(448, 448));
        auto* image = child<ViewportImage>(*panel, name("VisualImg"));
        ASSERT_NE(image, nullptr);
        // The picture leaves a border of 32 on each side of the panel, 32 + 384 + 32 = 448; the
        // slider and the corner buttons sit in that border.
        EXPECT_EQ(image->geometry(), QRect(32, 32, 384, 384));
        auto* vr = child<QWidget>(*panel, name("VRPanel"));
        ASSERT_NE(vr, nullptr);
        // The window is not shown in this test, so isVisible() would be false for every widget;
        // isVisibleTo asks whether the child would be seen if the panel itself were visible.
        EXPECT_FALSE(vr->isVisibleTo(panel));
        EXPECT_EQ(vr->geometry(), image->geometry());
        ASSERT_NE(child<QWidget>(*vr, name("VIEWGPU")), nullptr);
        EXPECT_EQ(w.VIEWGPU(n - 1)->parentWidget(), vr);
        auto* slider = child<SliceSlider>(*panel, name("VimgSld"));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->geometry(), QRect(420, 32, 24, 384));
        EXPECT_EQ(slider->knobLength(), 32);
        const struct {
            const char* stem;
            const char* caption;
            const char* hint;
            QPoint at;
        } buttons[] = {{"VPOrientBtn", "O", "Slices Orientation", {0, 0}},
                       {"VPModeBtn", "M", "Display Mode", {416, 0}},
                       {"VPFuncBtn", "U", "Panel Functions", {0, 416}},
                       {"VPDispBtn", "D", "Display Options", {416, 416}}};
        for (const auto& b : buttons) {
            auto* button = child<QToolButton>(*panel, name(b.stem));
            ASSERT_NE(button, nullptr) << b.stem;
            EXPECT_EQ(button->text(), QLatin1String(b.caption));
            EXPECT_EQ(button->toolTip(), QLatin1String(b.hint));
            EXPECT_EQ(button->geometry(), QRect(b.at, QSize(32, 32)));
        }
        auto* track = child<QSlider>(*panel, name("VPTrack"));
        auto* opacity = child<QSlider>(*panel, name("VPOpac"));
        auto* lut = child<QComboBox>(*panel, name("VPLut"));
        ASSERT_TRUE(track && opacity && lut);
        EXPECT_FALSE(track->isEnabled());
        EXPECT_EQ(track->pageStep(), 1);
        EXPECT_EQ(track->toolTip(), QStringLiteral("Temporal Slices Position"));
        EXPECT_EQ(track->geometry().topLeft(), QPoint(272, 402));
        EXPECT_FALSE(opacity->isEnabled());
        EXPECT_EQ(opacity->toolTip(), QStringLiteral("Fusion Opacity"));
        EXPECT_EQ(opacity->geometry().topLeft(), QPoint(128, 402));
        // Starting at 128, a width of 144 ends at 272, exactly where the temporal trackbar begins.
        EXPECT_EQ(opacity->width(), 144);
        EXPECT_FALSE(lut->isEnabled());
        EXPECT_EQ(lut->toolTip(), QStringLiteral("Lut Selection"));
        EXPECT_EQ(lut->geometry().topLeft(), QPoint(32, 420));
        QStringList items;
        for (int i = 0; i < lut->count(); ++i) items << lut->itemText(i);
        EXPECT_EQ(items, tables);
        EXPECT_EQ(lut->currentIndex(), 0);
    }
    for (const char* name : {"VisualDisp1Btn", "VisualSyncBtn", "VisualRefBtn", "VisualCursorBtn", "VisualFilmBtn",
                             "visualtoolbtn", "VCloseBtn"})
        EXPECT_NE(child<QToolButton>(w, QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(child<QToolButton>(w, QStringLiteral("VisualFilmBtn"))->toolTip(), QStringLiteral("Filming"));
    EXPECT_EQ(child<QToolButton>(w, QStringLiteral("visualtoolbtn"))->toolTip(), QStringLiteral("Volume Tools"));
    EXPECT_EQ(child<QToolButton>(w, QStringLiteral("VCloseBtn"))->toolTip(), QStringLiteral("Close Visualize"));
    EXPECT_NE(child<QListWidget>(w, QStringLiteral("VisualLst")), nullptr);
    EXPECT_NE(child<QLabel>(w, QStringLiteral("QVImg")), nullptr);
    EXPECT_TRUE(w.openGlAvailable());
    EXPECT_FALSE(w.isVisible());
}

// The direction here is widget to record; the next test goes the other way. Untouched, each
// viewport has table GrayScale, phase 1 and opacity 0 of 255.
TEST(VisualFrmTest, TheViewportRecordFollowsTheWidgets) {
    ViewerHarness h;
    ViewerState& record = *h.state;
    for (int k = 0; k < kViewports; ++k) {
        EXPECT_EQ(record.VPLut[k], "GrayScale");
        EXPECT_EQ(record.VPTrack[k], 1);
        EXPECT_EQ(record.VPOpac[k], 0);
        EXPECT_EQ(record.VPOpacMax[k], 255);
    }
    ViewportPanel& p = h.panel(5);
    p.VPLut->setCurrentIndex(5);
    // The range comes before the value, because a QSlider forces a value into the range in force
    // when it is set.
    p.VPTrack->setRange(1, 4);
    p.VPTrack->setValue(3);
    p.VPOpac->setRange(0, 100);
    p.VPOpac->setValue(40);
    p.VimgSld->setMaximum(10);
    p.VimgSld->setPosition(7.5);
    EXPECT_EQ(record.VPLut[5], "Hot Metal");
    EXPECT_EQ(record.VPTrack[5], 3);
    EXPECT_EQ(record.VPOpac[5], 40);
    EXPECT_EQ(record.VPOpacMax[5], 100);
    EXPECT_DOUBLE_EQ(record.viewports[5].VimgSld.Position, 7.5);
    EXPECT_EQ(record.VPLut[4], "GrayScale");
}

// Viewport 4's buttons, trackbars, box and slider show what the setters put in its record; a
// new slice position renders the viewport once. The letters are never read back.
TEST(VisualFrmTest, TheWidgetsShowTheRecord) {
    struct Case {
        const char* what;
        std::function<void(ViewerState&)> set;
        std::function<bool(const ViewportPanel&)> shows;
        std::vector<int> renders;
    };
    // Index 3 is viewport 4. The opacity and slice rows render, once each; the others only change
    // what the controls show. A slab of 2 gives a knob of 32 + 2 x 6 = 44.
    const Case cases[] = {
        {"orientation", [](ViewerState& s) { s.setOrientation(3, ViewportOrientation::Coronal); },
         [](const ViewportPanel& p) { return p.VPOrientBtn->text() == QStringLiteral("C"); }, {}},
        {"display mode", [](ViewerState& s) { s.setDisplayMode(3, DisplayMode::Minimum); },
         [](const ViewportPanel& p) { return p.VPModeBtn->text() == QStringLiteral("N"); }, {}},
        {"panel tool", [](ViewerState& s) { s.setTool(3, 'G'); },
         [](const ViewportPanel& p) { return p.VPFuncBtn->text() == QStringLiteral("G"); }, {}},
        {"colour table", [](ViewerState& s) { s.setColourTable(3, "Rainbow"); },
         [](const ViewportPanel& p) { return p.VPLut->currentText() == QStringLiteral("Rainbow"); }, {}},
        {"opacity",
         [](ViewerState& s) {
             // Lowering the maximum from 255 to 100 leaves the value at 0, so only the step to 40
             // renders and the row expects one entry, not two.
             s.setOpacityRange(3, 100);
             s.setOpacity(3, 40);
         },
         [](const ViewportPanel& p) { return p.VPOpac->maximum() == 100 && p.VPOpac->value() == 40; }, {3}},
        {"phase", [](ViewerState& s) { s.showFirstPhase(3, 4); },
         [](const ViewportPanel& p) { return p.VPTrack->maximum() == 4 && p.VPTrack->value() == 1; }, {}},
        {"slice",
         [](ViewerState& s) {
             // The position is still 0 and lies inside the new range, so the range alone renders
             // nothing.
             s.setSliceRange(3, 0, 30);
             s.setSlicePosition(3, 12);
         },
         [](const ViewportPanel& p) { return p.VimgSld->maximum() == 30 && p.VimgSld->position() == 12; }, {3}},
        {"slab", [](ViewerState& s) { s.setSlabThickness(3, 2); },
         [](const ViewportPanel& p) { return p.VimgSld->knobLength() == 44; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewerHarness h;
        h.takeRenders();
        c.set(*h.state);
        EXPECT_TRUE(c.shows(h.panel(3)));
        EXPECT_EQ(h.takeRenders(), c.renders);
        const ViewportPanel& other = h.panel(2);
        EXPECT_EQ(other.VPOrientBtn->text(), QStringLiteral("O"));
        EXPECT_EQ(other.VPModeBtn->text(), QStringLiteral("M"));
        EXPECT_EQ(other.VPFuncBtn->text(), QStringLiteral("U"));
    }
}

// Every viewport is first taken away from its initial state in the respects checked afterwards; a
// field left at its default would pass without having been reset.
TEST(VisualFrmTest, TheResetEmptiesEveryViewportAndItsControls) {
    ViewerHarness h;
    for (int k = 0; k < kViewports; ++k) {
        ViewportPanel& p = h.panel(k);
        fillSlot(*h.state, k, 4, 4, 20, [](int s, int, int) { return s * 10; });
        h.state->VFRMFILESLST[k] = {"a.dcm"};
        p.VimgSld->setMaximum(19);
        h.state->SLDTHICK[k] = 3;
        // 50 is the knob of a slab of 3: 32 + 3 x 6. Thickness and knob are set separately here,
        // and the reset must restore both.
        p.VimgSld->setKnobLength(50);
        p.VimgSld->setPosition(10);
        p.VisualImg->setPicture(QImage(8, 8, QImage::Format_ARGB32));
        h.setOrientation(k, "T");
        h.setDisplayMode(k, "I");
        h.setTool(k, 'G');
        for (QWidget* c : std::initializer_list<QWidget*>{p.VPOpac, p.VPTrack, p.VPLut}) c->setEnabled(true);
        p.VRPanel->show();
        p.VisualImg->hide();
    }
    // Each setPosition(10) above has rendered; without emptying the log the count after the reset
    // would include those.
    h.takeRenders();
    h.viewer->ClearVFrmVar();
    for (int k = 0; k < kViewports; ++k) {
        SCOPED_TRACE(k);
        ViewportPanel& p = h.panel(k);
        EXPECT_FALSE(h.state->VISUALVOL[k].LOADEDSTATE);
        EXPECT_TRUE(h.state->VISUALVOL[k].DATA.empty());
        EXPECT_TRUE(h.state->VFRMFILESLST[k].empty());
        EXPECT_EQ(h.state->SLDTHICK[k], 0);
        EXPECT_EQ(p.VimgSld->knobLength(), 32);
        EXPECT_DOUBLE_EQ(p.VimgSld->position(), 0);
        EXPECT_TRUE(p.VisualImg->picture().isNull());
        EXPECT_EQ(p.VPOrientBtn->text(), QStringLiteral("O"));
        EXPECT_EQ(p.VPModeBtn->text(), QStringLiteral("M"));
        EXPECT_EQ(p.VPFuncBtn->text(), QStringLiteral("U"));
        EXPECT_EQ(p.VPDispBtn->text(), QStringLiteral("D"));
        EXPECT_FALSE(p.VPOpac->isEnabled() || p.VPTrack->isEnabled() || p.VPLut->isEnabled());
        EXPECT_FALSE(p.VRPanel->isVisibleTo(&p));
        EXPECT_TRUE(p.VisualImg->isVisibleTo(&p));
        EXPECT_TRUE(p.VimgSld->isVisibleTo(&p));
    }
    // Each slider left 10 for 0 and so rendered once, in the emptied state: nothing drawn.
    EXPECT_EQ(h.takeRenders(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(h.state->ANOTATESTATE, 2);
    EXPECT_EQ(h.state->VELEMENTSIZE, 448);
}

// One row per viewport, so a single refresh covers the table. Opacity stays enabled with an
// overlay or in mode V; the trackbar and the colour table are disabled only for O outside mode V.
TEST(VisualFrmTest, RefreshEnablesByOrientationModeAndOverlayThenRendersOneToEight) {
    struct Case {
        const char* orientation;
        const char* mode;
        bool overlay;
        bool opacity, track, lut;  // enabled afterwards, all three enabled before
    };
    const Case cases[] = {
        {"O", "M", false, false, false, false}, {"O", "M", true, true, false, false},
        {"O", "V", false, true, true, true},    {"T", "M", false, false, true, true},
        {"T", "M", true, true, true, true},     {"T", "V", false, true, true, true},
        {"S", "I", true, true, true, true},     {"C", "N", false, false, true, true},
    };
    ViewerHarness h;
    for (int k = 0; k < kViewports; ++k) {
        const Case& c = cases[k];
        ViewportPanel& p = h.panel(k);
        h.setOrientation(k, c.orientation);
        h.setDisplayMode(k, c.mode);
        h.state->FUSEDVOL[k].LOADEDSTATE = c.overlay;
        // All start enabled, so a true in the table shows that the refresh did not disable the
        // control, not that it enabled it.
        for (QWidget* w : std::initializer_list<QWidget*>{p.VPOpac, p.VPTrack, p.VPLut}) w->setEnabled(true);
    }
    h.takeRenders();
    h.viewer->refreshvisualfrm();
    for (int k = 0; k < kViewports; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(std::string(c.orientation) + c.mode + (c.overlay ? " overlay" : ""));
        EXPECT_EQ(h.panel(k).VPOpac->isEnabled(), c.opacity);
        EXPECT_EQ(h.panel(k).VPTrack->isEnabled(), c.track);
        EXPECT_EQ(h.panel(k).VPLut->isEnabled(), c.lut);
    }
    // No VISUALVOL slot is filled here, yet each viewport is rendered once, in index order.
    EXPECT_EQ(h.takeRenders(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    // An "O" viewport not in mode "V" leaves its time trackbar and colour table disabled; in
    // mode "V" it keeps them as they were.
    h.panel(2).VPTrack->setEnabled(false);
    h.viewer->refreshvisualfrm();
    EXPECT_FALSE(h.panel(2).VPTrack->isEnabled());
    EXPECT_TRUE(h.panel(2).VPLut->isEnabled());
}

TEST(VisualFrmTest, ShowingTakesTheProcessorCountAndClosingHidesAndResets) {
    ViewerHarness h;
    int processors = 3;
    // The lambda captures processors by reference, so the later change to 5 is seen by the second
    // show(). Installing it changes nothing yet: NBCPU stays at 8 until the window is shown.
    h.viewer->setProcessorCount([&] { return processors; });
    EXPECT_EQ(h.state->NBCPU, 8);
    h.panel(4).setBevelColour(kBevelBlue);
    h.viewer->show();
    EXPECT_EQ(h.state->NBCPU, 3);
    EXPECT_EQ(h.panel(4).bevelColour(), kBevelGrey);
    EXPECT_EQ(h.viewer->saveDialogFolder(), h.install.home + QStringLiteral("Documents"));

    fillSlot(*h.state, 1, 4, 4, 4, [](int, int, int) { return 1; });
    h.setOrientation(1, "T");
    h.viewer->close();
    EXPECT_FALSE(h.viewer->isVisible());
    EXPECT_FALSE(h.state->VISUALVOL[1].LOADEDSTATE);
    EXPECT_EQ(h.panel(1).VPOrientBtn->text(), QStringLiteral("O"));

    processors = 5;
    h.viewer->show();
    EXPECT_EQ(h.state->NBCPU, 5);
    // Closing by the button does the same reset and also hides the registered second window, which
    // is shown first so that the later check is not met from the start.
    QWidget stripping;
    stripping.show();
    h.viewer->setStrippingWindow(&stripping);
    h.setOrientation(1, "S");
    child<QToolButton>(*h.viewer, QStringLiteral("VCloseBtn"))->click();
    EXPECT_FALSE(h.viewer->isVisible());
    EXPECT_FALSE(stripping.isVisible());
    EXPECT_EQ(h.panel(1).VPOrientBtn->text(), QStringLiteral("O"));
}

// Viewport 0 in "O" over ten generated files.
struct StoredSeries : ViewerHarness {
    QStringList files;
    StoredSeries() {
        files = writeSeries(install.app + QStringLiteral("series"), 10);
        // In the default orientation O a slider position selects an entry of this list instead of
        // a plane of a volume; ten entries give the range 0..9.
        for (const QString& f : files) state->VFRMFILESLST[0].push_back(f.toStdString());
        panel(0).VimgSld->setMaximum(9);
    }
    // Reads the number from the record of the slice the viewport was rendered with. It is one more
    // than the list index.
    int shownImageNumber() { return renderer->viewportSlice(0).GDICOMDATA.IMAGENUM; }
};

TEST(VisualFrmTest, AsStoredViewportShowsTheFileAtTheTruncatedPosition) {
    StoredSeries h;
    ASSERT_EQ(h.files.size(), 10);
    h.panel(0).VimgSld->setPosition(5);
    EXPECT_EQ(h.shownImageNumber(), 6);  // index 5
    const QImage atFive = h.picture(0);
    EXPECT_FALSE(atFive.isNull());
    // Truncated, 5.7 is index 5; rounded, it would be 6 and show image 7.
    h.panel(0).VimgSld->setPosition(5.7);  // a knob drag's fraction
    EXPECT_EQ(h.shownImageNumber(), 6);
    EXPECT_EQ(h.picture(0), atFive);
    h.panel(0).VimgSld->setPosition(6);
    EXPECT_EQ(h.shownImageNumber(), 7);
    // Three position changes, three renders: 5.7 draws again although the file is the same as at
    // 5.
    EXPECT_EQ(h.takeRenders(), (std::vector<int>{0, 0, 0}));
}

// Each failure must leave the last good picture, taken at position 5, in place, and the steps
// after the picture must still run. VOISLICENB is the probe: those steps set it to -1 when it
// differs from the position.
TEST(VisualFrmTest, AFailingRenderLeavesThePictureAndStillRunsTheRest) {
    StoredSeries h;
    h.panel(0).VimgSld->setPosition(5);
    const QImage shown = h.picture(0);
    VolumeData& slot = h.state->VISUALVOL[0];

    // An empty entry, an entry past the list, and a file too short for its pixels.
    h.state->VFRMFILESLST[0][6] = "";
    // Eight entries remain, 0 to 7, so position 15 further down is past the end.
    h.state->VFRMFILESLST[0].resize(8);
    QFile::resize(h.files[7], QFileInfo(h.files[7]).size() - 64);
    for (double position : {6.0, 7.0}) {
        // Set anew in each round, because the round before left -1 and the check would then prove
        // nothing.
        slot.VOISLICENB = 3;
        h.panel(0).VimgSld->setPosition(position);
        EXPECT_EQ(h.picture(0), shown);
        EXPECT_FLOAT_EQ(slot.VOISLICENB, -1);  // step 5 ran
    }
    // One message for two failures: the empty entry at 6 is passed over in silence, the short file
    // at 7 is told.
    EXPECT_EQ(h.prompter.messages, QStringList{QStringLiteral("This file does not have enough data for the image size.")});
    h.panel(0).VimgSld->setMaximum(20);
    h.panel(0).VimgSld->setPosition(15);
    EXPECT_EQ(h.picture(0), shown);

    // A plane of an empty slot, and a caption that is no orientation.
    h.setOrientation(0, "T");
    // The position has not changed, so the render entry is called directly.
    h.viewer->VimgSldChange(0);
    EXPECT_EQ(h.picture(0), shown);
    h.setOrientation(0, "X");
    slot.VOISLICENB = 3;
    h.viewer->VimgSldChange(0);
    EXPECT_EQ(h.picture(0), shown);
    EXPECT_FLOAT_EQ(slot.VOISLICENB, -1);
}

// VOISLICENB holds the position at which the regions were drawn, -1 for none. A render at that
// position keeps them; a render at another one empties the lists and the count.
TEST(VisualFrmTest, VoisDrawnAtOnePositionAreClearedAtAnyOther) {
    ViewerHarness h;
    fillSlot(*h.state, 2, 4, 4, 30, [](int s, int, int) { return s; });
    h.setOrientation(2, "T");
    SliceSlider& slider = *h.panel(2).VimgSld;
    slider.setMaximum(29);
    slider.setPosition(12);
    VolumeData& slot = h.state->VISUALVOL[2];
    slot.VOISLICENB = 12;
    slot.VOLVOI[0] = {1, 2, 3};
    slot.VOLVOICNT = 1;
    h.viewer->VimgSldChange(2);
    EXPECT_EQ(slot.VOLVOICNT, 1);
    // The comparison uses the position itself, not the truncated slice: 12.4 is not 12, so the
    // regions go.
    slider.setPosition(12.4);  // slice 12 is still shown
    EXPECT_FLOAT_EQ(slot.VOISLICENB, -1);
    EXPECT_TRUE(slot.VOLVOI[0].empty());
    EXPECT_EQ(slot.VOLVOICNT, 0);
}

// Viewport 1 in "T" over a 16 x 16 x Z slot whose slice s holds the value 10 s.
struct PlaneViewport : ViewerHarness {
    explicit PlaneViewport(int slices) {
        fillSlot(*state, 1, 16, 16, slices, [](int s, int, int) { return 10 * s; });
        setOrientation(1, "T");
        panel(1).VimgSld->setMaximum(slices - 1);
    }
    // Draws the given slice straight through the renderer, without the slider. It reads the fast
    // display switch at the time of the call, so call it while that switch is as it was for the
    // picture compared, or the sizes can differ.
    QImage expected(int slice) {
        QImage picture;
        renderer->DisplayVol(1, ViewportOrientation::Transversal, slice, picture, state->DSPFASTSTATE);
        return picture;
    }
};

// The slab has to lie inside the volume, so the slice drawn is held between 4 and 96: thickness 3
// plus 1 at the low end, last slice 99 minus 3 at the high end. Position 2 draws slice 4, 50 draws
// 50, 98 draws 96. The correction applies to the drawn slice alone.
TEST(VisualFrmTest, SlabRenderKeepsTheSlabInTheVolumeAndTheSliderWhereTheUserPutIt) {
    PlaneViewport h(100);
    h.state->SLDTHICK[1] = 3;
    struct Case {
        double position;
        int slice;
    };
    for (const Case& c : {Case{0, 4}, Case{2, 4}, Case{3, 4}, Case{50, 50}, Case{98, 96}}) {
        h.panel(1).VimgSld->setPosition(c.position);
        // The slider already stands at 0, so the first setPosition is no change; this explicit
        // call makes that row render too.
        h.viewer->VimgSldChange(1);
        EXPECT_EQ(h.picture(1), h.expected(c.slice)) << c.position;
        EXPECT_DOUBLE_EQ(h.panel(1).VimgSld->position(), c.position);
    }
}

// Order is the point: the thickness must be cut to half the new maximum, 9 / 2 = 4, before the
// moved position renders. The slice drawn is then 9 - 4 = 5. Rendering first would use a slab of
// 20 in a range of 0..9.
TEST(VisualFrmTest, AShrinkingRangeClampsTheThicknessBeforeTheRender) {
    PlaneViewport h(40);
    h.panel(1).VimgSld->setPosition(30);
    h.state->SLDTHICK[1] = 20;
    // 32 + 20 x 6 = 152, the knob belonging to a thickness of 20.
    h.panel(1).VimgSld->setKnobLength(152);
    h.takeRenders();
    h.panel(1).VimgSld->setMaximum(9);  // the position moves to 9 and renders
    EXPECT_EQ(h.state->SLDTHICK[1], 4);
    EXPECT_EQ(h.panel(1).VimgSld->knobLength(), 56);
    EXPECT_EQ(h.picture(1), h.expected(5));
    EXPECT_EQ(h.takeRenders(), std::vector<int>{1});
}

// The press turns fast display on and the labels off, the move renders under the same switches,
// and the release restores both and renders once more. The picture's size tells which display was
// used: 512 fast, 768 full.
TEST(VisualFrmTest, SliderPressRendersFastUnlabelledAndTheReleaseOnceInFull) {
    PlaneViewport h(20);
    // Fixes the widget's size, since the mouse points below are in its coordinates.
    h.panel(1).VimgSld->setGeometry(420, 32, 24, 384);
    h.takeRenders();
    SliceSlider* slider = h.panel(1).VimgSld;
    mousePress(slider, QPoint(12, 10), Qt::LeftButton);  // on the knob at 0
    EXPECT_TRUE(h.state->DSPFASTSTATE);
    EXPECT_EQ(h.state->ANOTATESTATE, 0);
    EXPECT_EQ(h.picture(1).size(), QSize(512, 512));  // high-resolution fast display
    mouseMove(slider, QPoint(12, 200), Qt::LeftButton);
    EXPECT_EQ(h.picture(1).size(), QSize(512, 512));
    const int dragRenders = static_cast<int>(h.takeRenders().size());
    EXPECT_EQ(dragRenders, 2);  // the press and one new position
    mouseRelease(slider, QPoint(12, 200), Qt::LeftButton);
    EXPECT_FALSE(h.state->DSPFASTSTATE);
    EXPECT_EQ(h.state->ANOTATESTATE, 2);
    EXPECT_EQ(h.picture(1).size(), QSize(768, 768));
    EXPECT_EQ(h.takeRenders(), std::vector<int>{1});

    // The right button changes neither switch and renders nothing.
    mousePress(slider, QPoint(12, 10), Qt::RightButton);
    mouseRelease(slider, QPoint(12, 10), Qt::RightButton);
    EXPECT_TRUE(h.takeRenders().empty());
    EXPECT_FALSE(h.state->DSPFASTSTATE);
}

// Over the slider, Alt with the wheel differs from the wheel over the image: the position moves by
// 2 and against the thickness, and fast display stays on after the event. From 9 the positions are
// 7, 5, 3, 1 and then 0, where the range stops them; the thickness stops at 9 / 2 = 4.
TEST(VisualFrmTest, AltWheelThickensTheSlabUpToHalfTheRange) {
    PlaneViewport h(10);
    SliceSlider* slider = h.panel(1).VimgSld;
    slider->setPosition(9);
    std::vector<int> thicknesses, knobs;
    std::vector<double> positions;
    for (int turn = 0; turn < 5; ++turn) {
        wheel(slider, QPoint(12, 100), QPoint(120, 0), Qt::AltModifier);  // X11's Alt + wheel
        thicknesses.push_back(h.state->SLDTHICK[1]);
        knobs.push_back(slider->knobLength());
        positions.push_back(slider->position());
        EXPECT_TRUE(h.state->DSPFASTSTATE);
        EXPECT_EQ(h.state->ANOTATESTATE, 0);
    }
    EXPECT_EQ(thicknesses, (std::vector<int>{1, 2, 3, 4, 4}));
    EXPECT_EQ(knobs, (std::vector<int>{38, 44, 50, 56, 56}));
    EXPECT_EQ(positions, (std::vector<double>{7, 5, 3, 1, 0}));

    // Towards the user at the top: the slab thins, the position goes down by a page, fast.
    wheel(slider, QPoint(12, 100), QPoint(0, -120), Qt::AltModifier);
    EXPECT_EQ(h.state->SLDTHICK[1], 3);
    EXPECT_DOUBLE_EQ(slider->position(), 2);
    EXPECT_EQ(h.picture(1).size(), QSize(512, 512));

    // The plain wheel at Max: no step and no render, but the switches are the menu's again.
    slider->setPosition(9);
    // Moving to 9 has rendered; the log is emptied so that a render by the wheel would show.
    h.takeRenders();
    wheel(slider, QPoint(12, 100), QPoint(0, -120));
    EXPECT_TRUE(h.takeRenders().empty());
    EXPECT_FALSE(h.state->DSPFASTSTATE);
    EXPECT_EQ(h.state->ANOTATESTATE, 2);
}

// The zoom reset warns, then renders the viewport at zoom 1; the threshold estimate goes into
// the caption. Nothing in the viewer calls either yet.
TEST(VisualFrmTest, ZoomResetWarnsAndTheMaskThresholdBecomesTheCaption) {
    ViewerHarness h;
    // With all voxels at 40 the estimate can be worked by hand: 40 x 0.2 = 8, 8 x 0.66 = 5.28,
    // rounded to 5.
    fillSlot(*h.state, 4, 8, 8, 2, [](int, int, int) { return 40; });
    h.state->VARZOOMVAL[4] = 3.5f;
    // A second zoomed viewport, which the reset of index 4 must leave at 2.
    h.state->VARZOOMVAL[5] = 2.0f;
    h.takeRenders();
    h.viewer->resetzoom(4);
    EXPECT_EQ(h.prompter.warnings,
              QStringList{QStringLiteral("Can not perform process with these Zoom settings! Resetting Zoom...")});
    EXPECT_FLOAT_EQ(h.state->VARZOOMVAL[4], 1.0f);
    EXPECT_FLOAT_EQ(h.state->VARZOOMVAL[5], 2.0f);
    EXPECT_EQ(h.takeRenders(), (std::vector<int>{4}));

    EXPECT_EQ(h.viewer->MaskCompute(4), 5);  // round(round(40 x 0.2) x 0.66)
    // The estimate is returned and also replaces the window's title.
    EXPECT_EQ(h.viewer->windowTitle(), QStringLiteral("5"));
}

}  // namespace
