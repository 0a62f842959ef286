// The mouse on the viewport images: the dispatch to the panel tools, the panel-tool menu and
// the resets, and the window, threshold and pan drags of every viewport.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QToolButton>

#include "support/MouseEvents.h"
#include "support/ViewerHarness.h"
#include "viewer/SharedMenu.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportMouse.h"
#include "viewer/ViewportPanel.h"

using namespace qv;
using namespace qv::test;

namespace {

// A panel tool that writes down what reaches it.
struct RecordingTool : PanelTool {
    // A reference to the test's own list, so several tools write into one sequence and the entries
    // can be read after the tool has been handed over.
    std::vector<std::string>& log;
    // The answer to a press. With false the tool declines it, and no gesture may remain for the
    // following move and release.
    bool accept = true;
    explicit RecordingTool(std::vector<std::string>& l) : log(l) {}
    bool press(ViewportGesture& g, Qt::KeyboardModifiers) override {
        log.push_back("press " + std::to_string(g.viewport));
        return accept;
    }
    void move(ViewportGesture& g, Qt::KeyboardModifiers, QPoint) override {
        log.push_back("move " + std::to_string(g.viewport));
    }
    void release(ViewportGesture& g, Qt::KeyboardModifiers, QPointF) override {
        log.push_back("release " + std::to_string(g.viewport));
    }
};

// Adds to the viewer harness a log for the recording tools and helpers that play whole drags on a
// viewport's image.
struct Mouse : ViewerHarness {
    std::vector<std::string> log;
    // Viewport k shows plane "T" of a loaded 16 x 16 x 10 slot of the modality.
    void loadPlane(int k, const std::string& modality = "CT") {
        // One frame of the given modality; the modality decides the lower limit of the threshold
        // drag.
        fillSlot(*state, k, 16, 16, 10, [](int s, int y, int x) { return s * 10 + y + x; }, 1, modality);
        setOrientation(k, "T");
        panel(k).VimgSld->setMaximum(9);
        panel(k).VimgSld->setPosition(5);
        // Draws the plane once, so the viewport has a picture before the first press; takeRenders
        // then discards that render from the counts.
        viewer->VimgSldChange(k);
        takeRenders();
    }
    // Registers a recording tool under a letter. The reference is taken before the pointer moves
    // into the viewer's mouse object, which then owns the tool; use it only while the tool stays
    // registered under that letter.
    RecordingTool& record(QChar letter) {
        auto tool = std::make_unique<RecordingTool>(log);
        RecordingTool& t = *tool;
        viewer->mouse().setTool(letter, std::move(tool));
        return t;
    }
    QWidget* image(int k) { return panel(k).VisualImg; }
    void rightDrag(int k, QPoint from, std::initializer_list<QPoint> steps, Qt::KeyboardModifiers keys = {}) {
        mousePress(image(k), from, Qt::RightButton, keys);
        for (QPoint p : steps) mouseMove(image(k), p, Qt::RightButton, keys);
        // Releases at the last step, or at the press point when there were no steps.
        mouseRelease(image(k), steps.size() ? *(steps.end() - 1) : from, Qt::RightButton, keys);
    }
    void middleDrag(int k, QPoint from, QPoint to) {
        mousePress(image(k), from, Qt::MiddleButton);
        mouseMove(image(k), to, Qt::MiddleButton);
        mouseRelease(image(k), to, Qt::MiddleButton);
    }
    void chooseTool(int k, const char* item) {
        // The menu is shared by the viewports, so it has to learn whose button opened it before an
        // item is triggered.
        viewer->funcMenu()->setPopupComponent(panel(k).VPFuncBtn);
        viewer->findChild<QAction*>(QLatin1String(item))->trigger();
    }
};

TEST(ViewportMouseTest, RightDragStepsOnlyItsOwnViewportsWindowAndRestoresOnRelease) {
    Mouse h;
    // Every viewport is loaded and none is empty, so a step that leaks into a neighbour has
    // somewhere to show.
    for (int k = 0; k < kViewports; ++k) h.loadPlane(k);
    for (int k = 0; k < kViewports; ++k) {
        SCOPED_TRACE(k);
        // Centre and width get different factors, swapped between odd and even viewports, so
        // mixing up the two or taking another viewport's factor gives wrong numbers.
        h.state->CENTERFACT[k] = k % 2 ? 2.5f : 1.0f;
        h.state->WINDOWFACT[k] = k % 2 ? 1.0f : 2.5f;
        // Copies of the values before the drag, against which all viewports are compared, not just
        // the dragged one.
        const PerViewport<int32_t> centres = h.state->VVARCENTERVAL, widths = h.state->VVARWINDOWVAL;
        // A selected viewport has to come back blue after the drag, which grey as a fixed end
        // colour would fail.
        h.panel(k).setBevelColour(kBevelBlue);
        mousePress(h.image(k), {100, 100}, Qt::RightButton);
        EXPECT_EQ(h.panel(k).bevelColour(), kBevelYellow);
        EXPECT_TRUE(h.state->DSPFASTSTATE);
        EXPECT_EQ(h.state->ANOTATESTATE, 0);
        for (int i = 1; i <= 3; ++i) mouseMove(h.image(k), {100 + 5 * i, 100 + 5 * i}, Qt::RightButton);
        mouseRelease(h.image(k), {115, 115}, Qt::RightButton);
        // A move steps by 5 times the factor, with the fraction dropped at each step: 5 * 2.5 =
        // 12.5 becomes 12. Three moves therefore give 36, not the 37 that rounding down the sum
        // would give.
        const int centreStep = k % 2 ? 12 : 5, widthStep = k % 2 ? 5 : 12;
        for (int j = 0; j < kViewports; ++j) {
            EXPECT_EQ(h.state->VVARCENTERVAL[j], centres[j] + (j == k ? 3 * centreStep : 0)) << j;
            EXPECT_EQ(h.state->VVARWINDOWVAL[j], widths[j] + (j == k ? 3 * widthStep : 0)) << j;
        }
        // Press, two renders per move, release: all of this viewport.
        EXPECT_EQ(h.takeRenders(), std::vector<int>(2 * 3 + 2, k));
        EXPECT_EQ(h.panel(k).bevelColour(), kBevelBlue);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(h.state->DSPFASTSTATE);
        EXPECT_EQ(h.state->ANOTATESTATE, 2);
    }
}

// A step's two renders share one slab projection; the picture is the one the slider's own
// render draws afresh.
TEST(ViewportMouseTest, ARightStepOverASlabShowsWhatTheSlidersRenderDraws) {
    Mouse h;
    h.loadPlane(2);
    // A thickness with the maximum mode makes the picture a projection over several slices instead
    // of one plane, the case in which sharing the work could show stale voxels.
    h.state->SLDTHICK[2] = 2;
    h.state->DISPMODE[2] = DisplayMode::Maximum;
    // Once without keys for the window drag and once with Shift for the threshold drag.
    for (Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        mousePress(h.image(2), {100, 100}, Qt::RightButton, keys);
        mouseMove(h.image(2), {110, 90}, Qt::RightButton, keys);
        const QImage stepped = h.panel(2).VisualImg->picture();
        // Renders again before the release, while the fast mode of the drag is still on, so both
        // pictures are drawn under the same switches.
        h.viewer->VimgSldChange(2);
        EXPECT_EQ(h.panel(2).VisualImg->picture(), stepped);
        mouseRelease(h.image(2), {110, 90}, Qt::RightButton, keys);
    }
}

TEST(ViewportMouseTest, ShiftRightDragMovesTheThresholdDownToItsModalitysFloor) {
    struct Case {
        const char* modality;
        int32_t start;
        std::vector<int32_t> after;
    };
    // Each move up lowers the threshold by 5 until the floor: CT goes from -2045 to -2048 instead
    // of -2050, and MR from 2 to 0 instead of -3. PT passes -2048 without being held there.
    const Case cases[] = {
        {"CT", -2040, {-2045, -2048, -2048}},
        {"MR", 7, {2, 0, 0}},
        {"PT", -2040, {-2045, -2050, -2055}},
    };
    Mouse h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modality);
        h.loadPlane(3, c.modality);
        h.state->CENTERFACT[3] = 1.0f;
        h.state->LOWDISPTHR[3] = c.start;
        mousePress(h.image(3), {200, 200}, Qt::RightButton, Qt::ShiftModifier);
        for (int i = 1; i <= 3; ++i) {
            // Ten pixels up still make one step of 5, as the step depends on the direction and not
            // on the distance. The sideways pixel must not reach the width while Shift is held.
            mouseMove(h.image(3), {200 + i, 200 - 10 * i}, Qt::RightButton, Qt::ShiftModifier);
            EXPECT_EQ(h.state->LOWDISPTHR[3], c.after[i - 1]) << i;
        }
        mouseRelease(h.image(3), {203, 170}, Qt::RightButton, Qt::ShiftModifier);
        // With Shift the drag belongs to the threshold alone, so centre and width keep their 0.
        EXPECT_EQ(h.state->VVARCENTERVAL[3], 0);
        EXPECT_EQ(h.state->VVARWINDOWVAL[3], 0);
    }
    // Without Shift a diagonal move changes centre and width in the one event.
    h.state->CENTERFACT[3] = h.state->WINDOWFACT[3] = 1.0f;
    // Ten pixels left and ten down: left narrows the width by 5, down raises the centre by 5.
    h.rightDrag(3, {200, 200}, {{190, 210}});
    EXPECT_EQ(h.state->VVARCENTERVAL[3], 5);
    EXPECT_EQ(h.state->VVARWINDOWVAL[3], -5);
}

TEST(ViewportMouseTest, MiddleDragPansFromItsPressPoint) {
    Mouse h;
    h.loadPlane(5);
    h.middleDrag(5, {100, 100}, {110, 95});
    // The pan is the pointer's way from the press point: 110 - 100 = 10 and 95 - 100 = -5.
    EXPECT_EQ(h.state->VARPANVAL[5], (VPoint{10, -5}));
    EXPECT_EQ(h.takeRenders(), std::vector<int>(1 + 2, 5));
    // A new drag starts from zero and replaces the old pan; adding to it would give (11, -5).
    h.middleDrag(5, {50, 50}, {51, 50});
    EXPECT_EQ(h.state->VARPANVAL[5], (VPoint{1, 0}));
    EXPECT_EQ(h.state->VARPANVAL[4], VPoint{});

    // Right and middle together: the window step keeps the point, so the pan ends at (0, 0).
    mousePress(h.image(5), {100, 100}, Qt::RightButton);
    mousePress(h.image(5), {100, 100}, Qt::MiddleButton);
    mouseMove(h.image(5), {120, 90}, Qt::RightButton | Qt::MiddleButton);
    EXPECT_EQ(h.state->VARPANVAL[5], VPoint{});
    mouseRelease(h.image(5), {120, 90}, Qt::MiddleButton);
    EXPECT_EQ(h.panel(5).bevelColour(), kBevelYellow);  // the right drag still runs
    mouseRelease(h.image(5), {120, 90}, Qt::RightButton);
    EXPECT_EQ(h.panel(5).bevelColour(), kBevelGrey);
    // Override cursors are stacked, so a null here shows that both overlapping drags took back
    // what they had set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ViewportMouseTest, PanelToolMenuSetsTheLetterOfItsButtonAndTheAnglesFollowTheRules) {
    Mouse h;
    h.loadPlane(2);
    // A reference into the state, so the later comparisons see what the tool choice and the
    // presses did to the angles.
    auto& angles = h.state->VISUALVOL[2].ANGLE3D;
    angles = {5, 6, 7};
    h.chooseTool(2, "DistFuncMn");
    // Only the button that opened the menu takes the new letter; the other viewports keep "U".
    for (int k = 0; k < kViewports; ++k) EXPECT_EQ(h.panel(k).VPFuncBtn->text(), k == 2 ? "D" : "U") << k;
    EXPECT_EQ(angles, (std::array<float, 3>{0, 0, 0}));
    // The shared menu must not carry one viewport's choice as a check mark into the next viewport
    // that opens it.
    for (QAction* item : h.viewer->funcMenu()->actions()) EXPECT_FALSE(item->isChecked()) << item->text().toStdString();

    angles = {5, 6, 7};
    // Choosing this tool keeps the tilt, unlike the choice of the distance tool above.
    h.chooseTool(2, "ZoomGlassFuncMn");
    EXPECT_EQ(h.panel(2).VPFuncBtn->text(), "G");
    EXPECT_EQ(angles, (std::array<float, 3>{5, 6, 7}));
    // Ctrl+left keeps them (a capture shows the view as it is); a plain left press clears them.
    mousePress(h.image(2), {100, 100}, Qt::LeftButton, Qt::ControlModifier);
    mouseRelease(h.image(2), {100, 100}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(angles, (std::array<float, 3>{5, 6, 7}));
    mousePress(h.image(2), {100, 100}, Qt::LeftButton);
    mouseRelease(h.image(2), {100, 100}, Qt::LeftButton);
    EXPECT_EQ(angles, (std::array<float, 3>{0, 0, 0}));
}

TEST(ViewportMouseTest, AltCtrlLeftResetsTheViewAndAContourOnATurnedViewWarnsAndStartsNothing) {
    Mouse h;
    h.loadPlane(0);
    // Recorders stand under both letters used here, so the empty log proves that none of these
    // presses got through to a tool.
    h.record(u'U');
    h.record(u'V');
    for (Qt::KeyboardModifiers keys : {Qt::AltModifier | Qt::ControlModifier,
                                       Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier}) {
        // Zoom, rotation and pan all start away from their defaults, because a value already at
        // its default would hide a missing reset.
        h.state->VARZOOMVAL[0] = 2;
        h.state->VARROTVAL[0] = 30;
        h.state->VARPANVAL[0] = {5, 5};
        mousePress(h.image(0), {100, 100}, Qt::LeftButton, keys);
        EXPECT_FLOAT_EQ(h.state->VARZOOMVAL[0], 1);
        EXPECT_FLOAT_EQ(h.state->VARROTVAL[0], 0);
        EXPECT_EQ(h.state->VARPANVAL[0], VPoint{});
        // The reset uses up the press: no gesture may stay behind for the tool.
        EXPECT_EQ(h.viewer->mouse().gesture(), nullptr);
        mouseRelease(h.image(0), {100, 100}, Qt::LeftButton, keys);
    }
    EXPECT_TRUE(h.prompter.warnings.isEmpty());
    EXPECT_TRUE(h.log.empty());

    h.setTool(0, 'V');
    // A turn of 30 is enough to refuse the press. The rotation goes back to 0, but the user has to
    // press again, so the move and release that follow reach nothing.
    h.state->VARROTVAL[0] = 30;
    mousePress(h.image(0), {100, 100}, Qt::LeftButton);
    EXPECT_EQ(h.prompter.warnings,
              QStringList{QStringLiteral("Can not perform process with these Rotations settings! Resetting Rotations...")});
    EXPECT_FLOAT_EQ(h.state->VARROTVAL[0], 0);
    mouseMove(h.image(0), {110, 100}, Qt::LeftButton);
    mouseRelease(h.image(0), {110, 100}, Qt::LeftButton);
    EXPECT_TRUE(h.log.empty());

    // The voxel time curve on a turned and panned view of several frames resets the pan.
    fillSlot(*h.state, 0, 8, 8, 4, [](int, int, int) { return 1; }, 3);
    h.setTool(0, 'U');
    h.state->VARROTVAL[0] = 30;
    h.state->VARPANVAL[0] = {5, 5};
    mousePress(h.image(0), {100, 100}, Qt::LeftButton, Qt::AltModifier);
    // The count goes from 1 to 2, so this press warned once, about the pan, although the view was
    // turned by 30 as well.
    EXPECT_EQ(h.prompter.warnings.size(), 2);
    EXPECT_EQ(h.prompter.warnings.back(), QStringLiteral("Can not perform process with these Pan settings! Resetting Pan..."));
    EXPECT_EQ(h.state->VARPANVAL[0], VPoint{});
    EXPECT_TRUE(h.log.empty());
}

// A gesture belongs to its viewport and lasts from its press to its release; nothing else
// reaches its tool.
TEST(ViewportMouseTest, OnlyTheLiveGestureOfItsOwnViewportReachesTheTool) {
    Mouse h;
    h.loadPlane(0);
    h.loadPlane(1);
    h.record(u'U');
    mousePress(h.image(0), {100, 100}, Qt::LeftButton);
    ASSERT_NE(h.viewer->mouse().gesture(), nullptr);
    // The picture has twice the resolution of the image widget, so the press at 100 is noted as
    // picture point 200.
    EXPECT_EQ(h.viewer->mouse().gesture()->pressPicturePoint, QPoint(200, 200));
    // The gesture keeps the picture that was shown at its press.
    EXPECT_EQ(h.viewer->mouse().gesture()->pressPicture, h.picture(0));
    // The gesture belongs to viewport 0, so a move and a release over viewport 1 are dropped and
    // do not end it either.
    mouseMove(h.image(1), {105, 100}, Qt::LeftButton);
    mouseRelease(h.image(1), {105, 100}, Qt::LeftButton);
    mouseMove(h.image(0), {105, 100}, Qt::LeftButton);
    mouseRelease(h.image(0), {105, 100}, Qt::LeftButton);
    // The second release finds no gesture any more and must not reach the tool twice.
    mouseRelease(h.image(0), {105, 100}, Qt::LeftButton);
    EXPECT_EQ(h.log, (std::vector<std::string>{"press 0", "move 0", "release 0"}));

    // A release lost to another window: a move without the button, the window's deactivation
    // or the viewer's reset end the gesture without its release.
    auto lost = [&](const std::function<void()>& ending) {
        // Starts a gesture, ends it in the given way and then sends a late move and release. Only
        // the press may be in the log, which also shows that the tool got no release from the
        // ending itself.
        h.log.clear();
        mousePress(h.image(0), {100, 100}, Qt::LeftButton);
        ending();
        EXPECT_EQ(h.viewer->mouse().gesture(), nullptr);
        mouseMove(h.image(0), {105, 100}, Qt::LeftButton);
        mouseRelease(h.image(0), {105, 100}, Qt::LeftButton);
        EXPECT_EQ(h.log, std::vector<std::string>{"press 0"});
    };
    lost([&] { mouseMove(h.image(0), {103, 100}, Qt::NoButton); });
    lost([&] {
        // Sent straight to the viewer window, which imitates the loss of activation without a
        // second window.
        QEvent deactivated(QEvent::ActivationChange);
        QApplication::sendEvent(h.viewer.get(), &deactivated);
    });
    lost([&] { h.viewer->ClearVFrmVar(); });

    // A tool that cuts its press short leaves no gesture.
    h.loadPlane(0);
    // The tool is made to decline before the first press, through the reference that record
    // returns.
    h.record(u'D').accept = false;
    h.setTool(0, 'D');
    h.log.clear();
    mousePress(h.image(0), {100, 100}, Qt::LeftButton);
    mouseMove(h.image(0), {105, 100}, Qt::LeftButton);
    mouseRelease(h.image(0), {105, 100}, Qt::LeftButton);
    // The press is offered to the tool once; after its refusal the move and release go nowhere.
    EXPECT_EQ(h.log, std::vector<std::string>{"press 0"});
}

TEST(ViewportMouseTest, EmptyViewportsStartNoToolAndDragsChangeOnlyTheirValues) {
    Mouse h;
    h.record(u'U');
    mousePress(h.image(6), {100, 100}, Qt::LeftButton);
    // A tool is registered, but the slot holds no volume, so the press starts nothing.
    EXPECT_EQ(h.viewer->mouse().gesture(), nullptr);
    mouseRelease(h.image(6), {100, 100}, Qt::LeftButton);
    EXPECT_TRUE(h.log.empty());

    // Factors of 1 make the expected step plainly 5, whatever the viewport had before.
    h.state->CENTERFACT[6] = h.state->WINDOWFACT[6] = 1.0f;
    h.rightDrag(6, {100, 100}, {{110, 110}});
    h.middleDrag(6, {100, 100}, {90, 80});
    EXPECT_EQ(h.state->VVARCENTERVAL[6], 5);
    EXPECT_EQ(h.state->VVARWINDOWVAL[6], 5);
    // 90 - 100 = -10 and 80 - 100 = -20: the pan is kept even though there is no picture to move.
    EXPECT_EQ(h.state->VARPANVAL[6], (VPoint{-10, -20}));
    EXPECT_TRUE(h.picture(6).isNull());
    EXPECT_TRUE(h.prompter.messages.isEmpty());
    EXPECT_TRUE(h.prompter.warnings.isEmpty());
}

TEST(ViewportMouseTest, ADoubleClickIsAPressAndThenTheEnlargement) {
    Mouse h;
    h.loadPlane(4);
    h.record(u'U');
    mouseDoubleClick(h.image(4), {100, 100}, Qt::LeftButton);
    // The tool has to see the double click as an ordinary press, and exactly once.
    EXPECT_EQ(h.log, std::vector<std::string>{"press 4"});
    // The state of a viewport enlarged by the double click.
    EXPECT_EQ(h.state->VPSTATE[4], 2);
    // Moves over an image say where the pointer is, with or without a button.
    mouseMove(h.image(2), {10, 10}, Qt::NoButton);
    EXPECT_EQ(h.state->VFRMPOS, 2);
}

}  // namespace
