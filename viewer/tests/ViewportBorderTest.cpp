// The viewer's layouts, the enlargement by double click, and the viewport border: selection by
// a left click, zoom and rotation by right drags in its strips.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "dialogs/MenuMarks.h"
#include "support/MouseEvents.h"
#include "support/ViewerHarness.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"

using namespace qv;
using namespace qv::test;

namespace {

struct Border : ViewerHarness {
    QAction* item(const char* name) { return viewer->findChild<QAction*>(QLatin1String(name)); }
    // Viewport k shows plane "T" of a loaded 16 x 16 x 10 slot at slice 5.
    void loadPlane(int k) {
        fillSlot(*state, k, 16, 16, 10, [](int s, int y, int x) { return s * 10 + y + x; });
        setOrientation(k, "T");
        panel(k).VimgSld->setMaximum(9);
        panel(k).VimgSld->setPosition(5);
        takeRenders();
    }
    void press(int k, QPoint at, Qt::MouseButton b = Qt::RightButton, Qt::KeyboardModifiers m = {}) {
        mousePress(&panel(k), at, b, m);
    }
    void move(int k, QPoint at, Qt::KeyboardModifiers m = {}, Qt::MouseButtons held = Qt::RightButton) {
        mouseMove(&panel(k), at, held, m);
    }
    void release(int k, QPoint at, Qt::MouseButton b = Qt::RightButton) { mouseRelease(&panel(k), at, b); }
    void click(int k, QPoint at) {
        press(k, at, Qt::LeftButton);
        release(k, at, Qt::LeftButton);
    }
};

QRect rectOf(QWidget& w) { return w.geometry(); }
bool marked(const QAction* item) { return item->isChecked() && hasDefaultMark(item); }

TEST(ViewportBorderTest, LayoutMenuArrangesThePanelsAndTheResetGoesBackToTwoByTwo) {
    Border h;
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1888, 896));
    EXPECT_EQ(h.viewer->size(), QSize(1888, 896));
    EXPECT_TRUE(marked(h.item("DualScreen4x4Mn")));
    EXPECT_TRUE(marked(h.item("DualScreenMn")));
    EXPECT_EQ(rectOf(h.panel(5)), QRect(1440, 0, 448, 448));

    h.item("DualScreen2x4Mn")->trigger();
    EXPECT_EQ(rectOf(h.panel(0)), QRect(0, 0, 448, 896));
    EXPECT_EQ(rectOf(h.panel(1)), QRect(448, 0, 448, 896));
    EXPECT_TRUE(h.panel(2).isHidden());
    EXPECT_TRUE(h.panel(3).isHidden());
    EXPECT_EQ(rectOf(*h.panel(0).VisualImg), QRect(32, 64, 384, 768));
    EXPECT_TRUE(marked(h.item("DualScreen2x4Mn")));
    EXPECT_FALSE(marked(h.item("DualScreen4x4Mn")));

    h.item("SingleScreen4mn")->trigger();
    EXPECT_EQ(h.viewer->width(), 2 * 448 + 96);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rectOf(h.panel(k)).size(), QSize(448, 448));
    for (int k = 4; k < 8; ++k) EXPECT_TRUE(h.panel(k).isHidden());
    EXPECT_EQ(h.state->VELEMENTSIZE, 448);

    h.viewer->ClearVFrmVar();
    EXPECT_TRUE(marked(h.item("DualScreen4x4Mn")));
    EXPECT_FALSE(marked(h.item("SingleScreen4mn")));
    EXPECT_EQ(h.viewer->width(), 1888);
    for (int k = 0; k < 8; ++k) EXPECT_FALSE(h.panel(k).isHidden());
    EXPECT_EQ(rectOf(h.panel(6)), QRect(992, 448, 448, 448));

    // On a smaller monitor the same window is laid out at the monitor's size.
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    h.viewer->setScreen(screens[1]);
    h.viewer->resizevfrm();
    EXPECT_EQ(rectOf(h.panel(0)), QRect(0, 0, 296, 360));
    EXPECT_EQ(rectOf(*h.panel(0).VisualImg), QRect(21, 26, 253, 308));
}

// The layouts open from the layout button's right button; a plain click opens nothing.
TEST(ViewportBorderTest, TheLayoutButtonOpensItsMenuOnTheRightButtonOnly) {
    Border h;
    h.viewer->show();
    QToolButton* button = h.viewer->findChild<QToolButton*>(QStringLiteral("VisualDisp1Btn"));
    auto* ViewsMn = h.viewer->findChild<QMenu*>(QStringLiteral("ViewsMn"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(ViewsMn, nullptr);
    // A menu the click opened modally is closed as soon as the event loop runs, and recorded.
    QWidget* opened = nullptr;
    QTimer::singleShot(0, [&opened] {
        opened = QApplication::activePopupWidget();
        if (opened) opened->close();
    });
    mousePress(button, QPoint(4, 4), Qt::LeftButton);
    mouseRelease(button, QPoint(4, 4), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, nullptr);
    EXPECT_FALSE(ViewsMn->isVisible());

    emit button->customContextMenuRequested(QPoint(4, 4));
    EXPECT_TRUE(ViewsMn->isVisible());
    ViewsMn->hide();
}

TEST(ViewportBorderTest, DoubleClickEnlargesAViewportInItsBlockAndAgainRestoresTheBlock) {
    Border h;
    const QRect screen2[] = {rectOf(h.panel(4)), rectOf(h.panel(5)), rectOf(h.panel(6)), rectOf(h.panel(7))};
    mouseDoubleClick(h.panel(2).VisualImg, {100, 100}, Qt::LeftButton);
    EXPECT_EQ(rectOf(h.panel(2)), QRect(0, 0, 896, 896));
    for (int k : {0, 1, 3}) EXPECT_TRUE(h.panel(k).isHidden());
    for (int k = 4; k < 8; ++k) EXPECT_EQ(rectOf(h.panel(k)), screen2[k - 4]);

    mouseDoubleClick(h.panel(2).VisualImg, {100, 100}, Qt::LeftButton);
    for (int k = 0; k < 4; ++k) {
        EXPECT_FALSE(h.panel(k).isHidden());
        EXPECT_EQ(rectOf(h.panel(k)).size(), QSize(448, 448));
    }
    EXPECT_EQ(rectOf(h.panel(3)).topLeft(), QPoint(448, 448));

    // On one screen, viewport 1 enlarged takes the whole viewport area.
    h.item("SingleScreen4mn")->trigger();
    mouseDoubleClick(h.panel(0).VisualImg, {100, 100}, Qt::LeftButton);
    EXPECT_EQ(rectOf(h.panel(0)), QRect(0, 0, 896, 896));
}

TEST(ViewportBorderTest, ZoomDragStepsOncePerMoveAndNeverGoesBelowAFiftieth) {
    Border h;
    h.loadPlane(1);
    h.press(1, {16, 300});
    EXPECT_EQ(h.panel(1).bevelColour(), kBevelYellow);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::SizeAllCursor);
    EXPECT_TRUE(h.state->DSPFASTSTATE);
    EXPECT_EQ(h.state->ANOTATESTATE, 0);
    for (int i = 1; i <= 20; ++i) h.move(1, {16, 300 - i});
    EXPECT_NEAR(h.state->VARZOOMVAL[1], 2.0f, 1e-4);
    EXPECT_LT(h.picture(1).width(), 768);  // fast and unlabelled during the drag
    for (int i = 1; i <= 60; ++i) h.move(1, {16, 280 + i});
    EXPECT_FLOAT_EQ(h.state->VARZOOMVAL[1], 0.05f);
    h.takeRenders();

    h.release(1, {16, 340});
    EXPECT_EQ(h.takeRenders(), std::vector<int>{1});
    EXPECT_EQ(h.panel(1).bevelColour(), kBevelGrey);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(h.state->DSPFASTSTATE);
    EXPECT_EQ(h.state->ANOTATESTATE, 2);
    EXPECT_EQ(h.picture(1).width(), 768);

    // One step per event, however far the pointer went: 100 pixels in 2 events or in 10.
    for (int events : {2, 10}) {
        h.state->VARZOOMVAL[1] = 1.0f;
        h.press(1, {16, 400});
        for (int i = 1; i <= events; ++i) h.move(1, {16, 400 - i * 100 / events});
        h.release(1, {16, 300});
        EXPECT_NEAR(h.state->VARZOOMVAL[1], 1.0f + 0.05f * events, 1e-4) << events << " events";
    }
}

TEST(ViewportBorderTest, TopStripTurnsTheViewOrWithModifiersTiltsThePlaneOfTheCursorTool) {
    struct Case {
        Qt::KeyboardModifiers keys;
        const char* tool;
        const char* orientation;
        float rotation;
        std::array<float, 3> angles;
    };
    const Case cases[] = {
        {{}, "U", "T", 10, {0, 0, 0}},
        {Qt::ShiftModifier, "U", "T", 0, {-2.5f, 0, 0}},
        {Qt::ShiftModifier | Qt::ControlModifier, "U", "S", 0, {-2.5f, -2.5f, 0}},
        {Qt::AltModifier, "U", "C", 0, {0, 0, -2.5f}},
        {Qt::ShiftModifier, "D", "T", 0, {0, 0, 0}},
        {Qt::ShiftModifier, "U", "O", 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + c.orientation + " keys " + std::to_string(c.keys.toInt()));
        Border h;
        h.loadPlane(4);
        h.setTool(4, c.tool[0]);
        h.setOrientation(4, c.orientation);
        h.press(4, {100, 16});
        for (int i = 1; i <= 10; ++i) h.move(4, {100 + i, 16}, c.keys);
        EXPECT_FLOAT_EQ(h.state->VARROTVAL[4], c.rotation);
        for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(h.state->VISUALVOL[4].ANGLE3D[a], c.angles[a]) << a;
        // A plane still renders at every step, whether anything changed or not.
        if (std::string(c.orientation) != "O") {
            EXPECT_EQ(h.takeRenders().size(), 11u);
        }
        h.release(4, {110, 16});
        for (int k = 0; k < 8; ++k) {
            if (k != 4) {
                EXPECT_FLOAT_EQ(h.state->VARROTVAL[k], 0);
            }
        }
    }
}

TEST(ViewportBorderTest, ALeftClickSelectsAndOnlyAPreparedDragIsReleased) {
    Border h;
    h.click(2, {200, 440});
    EXPECT_EQ(h.panel(2).bevelColour(), kBevelBlue);
    h.click(2, {200, 440});
    EXPECT_EQ(h.panel(2).bevelColour(), kBevelGrey);
    h.click(2, {200, 440});

    // During a drag the bevel is yellow: a click leaves the selection alone, and the release
    // gives back the blue.
    h.press(2, {16, 200});
    h.click(2, {200, 440});
    EXPECT_EQ(h.panel(2).bevelColour(), kBevelYellow);
    h.release(2, {16, 200});
    EXPECT_EQ(h.panel(2).bevelColour(), kBevelBlue);

    // A middle click, or a right click outside the strips, prepared nothing: the selection and
    // the switches stay as they are, and nothing renders.
    h.state->VPCOLORBUFF[2] = kBevelGrey;
    h.state->DSPFASTSTATE = true;
    h.takeRenders();
    h.press(2, {200, 440}, Qt::MiddleButton);
    h.release(2, {200, 440}, Qt::MiddleButton);
    h.press(2, {200, 440});
    h.move(2, {16, 300});
    h.release(2, {16, 300});
    EXPECT_EQ(h.panel(2).bevelColour(), kBevelBlue);
    EXPECT_TRUE(h.state->DSPFASTSTATE);
    EXPECT_FLOAT_EQ(h.state->VARZOOMVAL[2], 1.0f);
    EXPECT_TRUE(h.takeRenders().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Moves over a viewport tell the viewer where the pointer is.
    h.move(6, {200, 440}, {}, Qt::NoButton);
    EXPECT_EQ(h.state->VFRMPOS, 6);
}

// A right press on a viewport's letter buttons opens their menu; it starts no border drag
// underneath, which the menu would never release.
TEST(ViewportBorderTest, RightPressOnTheLetterButtonsStartsNoDrag) {
    Border h;
    h.loadPlane(1);
    ViewportPanel& p = h.panel(1);
    for (QToolButton* b : {p.VPOrientBtn, p.VPModeBtn, p.VPFuncBtn, p.VPDispBtn}) {
        mousePress(b, {4, 4}, Qt::RightButton);
        EXPECT_NE(p.bevelColour(), kBevelYellow) << b->objectName().toStdString();
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(h.state->DSPFASTSTATE);
    EXPECT_EQ(h.state->ANOTATESTATE, 2);
    EXPECT_TRUE(h.takeRenders().empty());
}

// A sagittal view walks the volume's columns, not the file list: positions past the file
// count render during the drag.
TEST(ViewportBorderTest, SagittalDragRendersPastTheFileCount) {
    Border h;
    fillSlot(*h.state, 0, 512, 4, 4, [](int, int, int x) { return x; });
    h.state->VFRMFILESLST[0].assign(40, "/nonexistent.dcm");
    h.setOrientation(0, "S");
    h.panel(0).VimgSld->setMaximum(511);
    h.panel(0).VimgSld->setPosition(300);
    h.takeRenders();
    h.press(0, {16, 300});
    h.move(0, {16, 290});
    EXPECT_EQ(h.takeRenders(), (std::vector<int>{0, 0}));
    EXPECT_FALSE(h.picture(0).isNull());
    h.release(0, {16, 290});
}

// An empty viewport: the drag changes its values and switches, draws nothing and the release
// still fires its change event.
TEST(ViewportBorderTest, DragsOnAnEmptyViewportChangeItsValuesOnly) {
    Border h;
    h.press(7, {16, 300});
    h.move(7, {16, 290});
    EXPECT_TRUE(h.takeRenders().empty());
    EXPECT_NEAR(h.state->VARZOOMVAL[7], 1.05f, 1e-5);
    h.release(7, {16, 290});
    EXPECT_EQ(h.takeRenders(), std::vector<int>{7});
    EXPECT_TRUE(h.picture(7).isNull());
}

}  // namespace
