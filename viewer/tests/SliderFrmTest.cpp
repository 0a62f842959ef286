// The 3D-stripping window: its make-up, the selection and the sliders, showing and hiding, and
// the three stripping commands, against a recording viewer and against the viewer window.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <vector>

#include "support/MouseEvents.h"
#include "support/RecordingGpuViews.h"
#include "support/ViewerHarness.h"
#include "viewer/RangeSlider.h"
#include "viewer/SliderFrm.h"
#include "viewer/StrippingViewerLink.h"

using namespace qv;
using namespace qv::test;

namespace {

struct RecordingViewer : StrippingViewerLink {
    int refreshes = 0;
    RecordingGpuViews gpu;
    void refreshvisualfrm() override { ++refreshes; }
    void VimgSldChange(int) override {}
    GpuViews& gpuViews() override { return gpu; }
    void setPanelFunction(int, const QString&) override {}
    void Reset3DAngle(int) override {}
    // The viewports whose GPU volume was rebuilt since the last call.
    std::vector<int> takeRebuilt() {
        std::vector<int> viewports = gpu.rebuilt();
        gpu.calls.clear();
        return viewports;
    }
};

const std::array<int32_t, 6> kDefaultBox{1, 99, 1, 99, 1, 99};

struct Window {
    ViewerState state;
    RecordingViewer viewer;
    std::unique_ptr<SliderFrm> window;

    Window() {
        ensureApplication();
        window = std::make_unique<SliderFrm>(state, viewer);
    }
    QToolButton* button(const QString& name) { return window->findChild<QToolButton*>(name); }
    QToolButton* selection(int n) { return button(QStringLiteral("SlbBtn%1").arg(n)); }
    QPushButton* command(const char* name) { return window->findChild<QPushButton*>(QLatin1String(name)); }
    RangeSlider* slider(const char* name) { return window->findChild<RangeSlider*>(QLatin1String(name)); }
    // Slot k loaded as a 10 x 10 x 10 volume of 2 frames without zeros, with its backup.
    VolumeData& load(int k) {
        VolumeData& v = fillSlot(state, k, 10, 10, 10, [k](int s, int y, int x) { return 1 + k + s + y + x; }, 2);
        v.BCKDATA = v.DATA.deepCopy();
        return v;
    }
};

size_t zeros(const VolumeData& v) { return static_cast<size_t>(std::count(v.DATA.data(), v.DATA.data() + v.DATA.size(), 0)); }

TEST(SliderFrmTest, AToolWindowOnTopWithTheControlsInTheirPlaces) {
    ensureApplication();
    ViewerState state;
    state.VISUALVOL[4].VOLBORDER = {5, 6, 7, 8, 9, 10};
    RecordingViewer viewer;
    SliderFrm w(state, viewer);
    EXPECT_EQ(w.objectName(), QStringLiteral("SliderFrm"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("3D Stripping"));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_NEAR(w.windowOpacity(), 224.0 / 255.0, 0.01);
    EXPECT_EQ(w.size(), QSize(178, 232));
    for (const VolumeData& slot : state.VISUALVOL) EXPECT_EQ(slot.VOLBORDER, kDefaultBox);

    const QPoint selectionPlaces[] = {{8, 8}, {40, 8}, {8, 40}, {40, 40}, {104, 8}, {136, 8}, {104, 40}, {136, 40}};
    for (int n = 1; n <= 8; ++n) {
        auto* b = w.findChild<QToolButton*>(QStringLiteral("SlbBtn%1").arg(n));
        ASSERT_NE(b, nullptr) << n;
        EXPECT_EQ(b->geometry(), QRect(selectionPlaces[n - 1], QSize(32, 32))) << n;
        EXPECT_FALSE(b->isChecked()) << n;  // flat: not selected
        EXPECT_TRUE(b->toolTip().isEmpty());
    }
    EXPECT_EQ(w.findChild<QToolButton*>(QStringLiteral("AllSldBtn"))->geometry(), QRect(76, 30, 24, 24));
    const char* sliders[] = {"xsldsld", "Ysldsld", "zsldsld"};
    for (int a = 0; a < 3; ++a) {
        auto* s = w.findChild<RangeSlider*>(QLatin1String(sliders[a]));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->geometry(), QRect(8, 72 + 32 * a, 160, 36));
        EXPECT_EQ(s->MinPosition(), 1);
        EXPECT_EQ(s->MaxPosition(), 99);
    }
    const struct {
        const char* name;
        int left;
        const char* hint;
    } commands[] = {{"InsidedSldBtn", 8, "Stripping keeping inside volume"},
                    {"OutsideSldBtn", 64, "Stripping keeping outside volume"},
                    {"ClearSldBtn", 120, "Clear Stripping"}};
    for (const auto& c : commands) {
        auto* b = w.findChild<QPushButton*>(QLatin1String(c.name));
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->geometry(), QRect(c.left, 176, 48, 48));
        EXPECT_EQ(b->toolTip(), QLatin1String(c.hint));
    }
}

TEST(SliderFrmTest, RangeSliderThumbsNeverCross) {
    ensureApplication();
    RangeSlider s;
    s.resize(160, 36);
    int changes = 0;
    QObject::connect(&s, &RangeSlider::PositionChange, [&] { ++changes; });
    // The thumbs' centres run from x 12 (1) to x 148 (99).
    struct Step {
        int pressX, dragX;
        int lower, upper;
    };
    const Step steps[] = {
        {12, 80, 50, 99},    // the lower thumb, nearer, dragged to the middle
        {148, 20, 50, 50},   // the upper thumb stops at the lower one
        {80, 120, 50, 79},   // on one value, a press on or right of them takes the upper one
        {80, -40, 1, 79},    // held at the scale's end
        {150, 400, 1, 99},
        {148, 148, 1, 99},   // no move, no change
    };
    int expectedChanges = 0;
    int lower = 1, upper = 99;
    for (const Step& st : steps) {
        mousePress(&s, QPoint(st.pressX, 18), Qt::LeftButton);
        mouseMove(&s, QPoint(st.dragX, 18), Qt::LeftButton);
        mouseRelease(&s, QPoint(st.dragX, 18), Qt::LeftButton);
        EXPECT_EQ(s.MinPosition(), st.lower) << st.pressX << " -> " << st.dragX;
        EXPECT_EQ(s.MaxPosition(), st.upper) << st.pressX << " -> " << st.dragX;
        EXPECT_LE(s.MinPosition(), s.MaxPosition());
        if (st.lower != lower || st.upper != upper) ++expectedChanges;
        lower = st.lower;
        upper = st.upper;
    }
    EXPECT_EQ(changes, expectedChanges);
    s.setPositions(70, 30);
    EXPECT_EQ(s.MinPosition(), 30);
    EXPECT_EQ(s.MaxPosition(), 30);
    s.setPositions(-5, 400);
    EXPECT_EQ(s.MinPosition(), 1);
    EXPECT_EQ(s.MaxPosition(), 99);
}

TEST(SliderFrmTest, SelectionCopiesTheThumbsAndSlidersMoveTheLoadedSelectedBoxes) {
    Window w;
    w.slider("xsldsld")->setPositions(10, 90);
    w.slider("zsldsld")->setPositions(30, 60);
    EXPECT_EQ(w.state.VISUALVOL[2].VOLBORDER, kDefaultBox);  // nobody selected yet
    EXPECT_EQ(w.slider("xsldsld")->toolTip(), QStringLiteral("X min: 10 / X max: 90"));
    EXPECT_EQ(w.slider("zsldsld")->toolTip(), QStringLiteral("Z min: 30 / Z max: 60"));

    // Selecting viewport 3 copies the six thumbs into slot 2's box, loaded or not.
    w.viewer.refreshes = 0;
    w.selection(3)->click();
    EXPECT_TRUE(w.selection(3)->isChecked());
    EXPECT_EQ(w.state.VISUALVOL[2].VOLBORDER, (std::array<int32_t, 6>{10, 90, 1, 99, 30, 60}));
    EXPECT_TRUE(w.state.VISUALVOL[2].VOLBORDERSTATE);
    EXPECT_EQ(w.viewer.refreshes, 1);

    // Unloaded, its box no longer follows the sliders; loaded, it does, on that axis only.
    w.slider("xsldsld")->setPositions(20, 80);
    EXPECT_EQ(w.state.VISUALVOL[2].VOLBORDER, (std::array<int32_t, 6>{10, 90, 1, 99, 30, 60}));
    EXPECT_EQ(w.viewer.refreshes, 1);
    w.load(2);
    w.slider("xsldsld")->setPositions(25, 75);
    EXPECT_EQ(w.state.VISUALVOL[2].VOLBORDER, (std::array<int32_t, 6>{25, 75, 1, 99, 30, 60}));
    w.slider("Ysldsld")->setPositions(5, 95);
    EXPECT_EQ(w.state.VISUALVOL[2].VOLBORDER, (std::array<int32_t, 6>{25, 75, 5, 95, 30, 60}));
    EXPECT_EQ(w.slider("Ysldsld")->toolTip(), QStringLiteral("Y min: 5 / Y max: 95"));
    EXPECT_EQ(w.viewer.refreshes, 3);

    // Several selected viewports take one move with one refresh.
    w.load(5);
    w.load(7);
    w.selection(6)->click();
    w.selection(8)->click();
    w.viewer.refreshes = 0;
    w.slider("zsldsld")->setPositions(40, 70);
    EXPECT_EQ(w.viewer.refreshes, 1);
    for (int k : {2, 5, 7}) {
        EXPECT_EQ(w.state.VISUALVOL[k].VOLBORDER[4], 40) << k;
        EXPECT_EQ(w.state.VISUALVOL[k].VOLBORDER[5], 70) << k;
    }
    EXPECT_EQ(w.state.VISUALVOL[0].VOLBORDER, kDefaultBox);

    // Unselecting clears the flag and keeps the box.
    w.selection(3)->click();
    EXPECT_FALSE(w.selection(3)->isChecked());
    EXPECT_FALSE(w.state.VISUALVOL[2].VOLBORDERSTATE);
    EXPECT_EQ(w.state.VISUALVOL[2].VOLBORDER[4], 40);

    // Moving the mouse over a slider sets its hint and touches no box.
    w.slider("xsldsld")->setToolTip({});
    mouseMove(w.slider("xsldsld"), QPoint(50, 18), Qt::NoButton);
    EXPECT_EQ(w.slider("xsldsld")->toolTip(), QStringLiteral("X min: 25 / X max: 75"));
}

TEST(SliderFrmTest, SelectAllTwiceLeavesEveryButtonFlat) {
    Window w;
    w.load(1);
    w.selection(2)->click();
    w.button(QStringLiteral("AllSldBtn"))->click();
    for (int n = 1; n <= 8; ++n) {
        EXPECT_TRUE(w.selection(n)->isChecked()) << n;
        EXPECT_TRUE(w.state.VISUALVOL[n - 1].VOLBORDERSTATE) << n;
    }
    w.button(QStringLiteral("AllSldBtn"))->click();
    EXPECT_FALSE(w.button(QStringLiteral("AllSldBtn"))->isChecked());
    for (int n = 1; n <= 8; ++n) {
        EXPECT_FALSE(w.selection(n)->isChecked()) << n;
        EXPECT_FALSE(w.state.VISUALVOL[n - 1].VOLBORDERSTATE) << n;
    }
    EXPECT_EQ(w.viewer.refreshes, 3);
}

TEST(SliderFrmTest, ShowingSetsTheFlagsOfLoadedSelectedSlotsAndHidingClearsThem) {
    Window w;
    w.load(0);
    w.load(1);
    w.selection(1)->click();
    w.selection(4)->click();  // unloaded
    w.state.VISUALVOL[1].VOLBORDERSTATE = true;
    w.viewer.refreshes = 0;
    w.window->show();
    EXPECT_TRUE(w.state.strippingWindowVisible);
    EXPECT_TRUE(w.state.VISUALVOL[0].VOLBORDERSTATE);
    EXPECT_FALSE(w.state.VISUALVOL[1].VOLBORDERSTATE);
    EXPECT_FALSE(w.state.VISUALVOL[3].VOLBORDERSTATE);
    EXPECT_EQ(w.viewer.refreshes, 1);

    w.state.VISUALVOL[3].VOLBORDERSTATE = true;  // an unloaded slot keeps its flag
    QSignalSpy hidden(w.window.get(), &SliderFrm::hidden);
    w.window->close();
    EXPECT_FALSE(w.window->isVisible());
    EXPECT_FALSE(w.state.strippingWindowVisible);
    EXPECT_FALSE(w.state.VISUALVOL[0].VOLBORDERSTATE);
    EXPECT_TRUE(w.state.VISUALVOL[3].VOLBORDERSTATE);
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(w.viewer.refreshes, 2);
    // The selection, thumbs and boxes stay for the next showing.
    EXPECT_TRUE(w.selection(1)->isChecked());
}

TEST(SliderFrmTest, KeepInsideOutsideAndRestoreActOnTheLoadedSelectedSlots) {
    Window w;
    VolumeData& stripped = w.load(1);
    VolumeData& other = w.load(6);
    w.selection(2)->click();
    w.selection(4)->click();  // selected, not loaded: skipped
    w.slider("xsldsld")->setPositions(20, 80);

    w.viewer.refreshes = 0;
    w.command("InsidedSldBtn")->click();
    // 10 columns: bounds 1 and 7 keep x 2..6; rows 1..8; slices (Z from the last) 1..8.
    for (int32_t s = 0; s < 20; ++s)
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                const int32_t z = s % 10;
                const bool inside = x >= 2 && x <= 6 && y >= 1 && y <= 8 && z >= 1 && z <= 8;
                ASSERT_EQ(stripped.DATA(s, y, x), inside ? stripped.BCKDATA(s, y, x) : 0) << s << " " << y << " " << x;
            }
    EXPECT_EQ(zeros(other), 0u);
    // Every loaded viewport is shown again, in one refresh.
    EXPECT_EQ(w.viewer.takeRebuilt(), (std::vector<int>{1, 6}));
    EXPECT_EQ(w.viewer.refreshes, 1);

    w.command("OutsideSldBtn")->click();
    EXPECT_EQ(zeros(stripped), 2u * 5 * 8 * 8);
    EXPECT_EQ(zeros(other), 0u);

    w.viewer.takeRebuilt();
    w.command("ClearSldBtn")->click();
    EXPECT_EQ(zeros(stripped), 0u);
    EXPECT_EQ(w.viewer.takeRebuilt(), (std::vector<int>{1}));

    // Nothing selected: keep inside strips nothing but shows every loaded viewport again;
    // restore does nothing at all.
    w.selection(2)->click();
    w.selection(4)->click();
    w.viewer.takeRebuilt();
    w.viewer.refreshes = 0;
    w.command("InsidedSldBtn")->click();
    EXPECT_EQ(zeros(stripped), 0u);
    EXPECT_EQ(w.viewer.takeRebuilt(), (std::vector<int>{1, 6}));
    w.command("ClearSldBtn")->click();
    EXPECT_TRUE(w.viewer.takeRebuilt().empty());
    EXPECT_EQ(w.viewer.refreshes, 1);
}

TEST(SliderFrmTest, EventsPumpedBeforeACommandCannotRunOverIt) {
    Window w;
    VolumeData& kept = w.load(0);
    VolumeData& dropped = w.load(2);
    w.selection(1)->click();
    w.selection(2)->click();
    w.selection(3)->click();
    // Queued before the click: a second click, the viewer emptying slot 0 and a series landing
    // in slot 1 with another size.
    QTimer::singleShot(0, w.window.get(), [&] {
        w.command("InsidedSldBtn")->click();
        w.state.ClearVisualVol(0);
        fillSlot(w.state, 1, 6, 6, 4, [](int, int, int) { return 7; });
        w.state.VISUALVOL[1].BCKDATA = w.state.VISUALVOL[1].DATA.deepCopy();
    });
    w.command("InsidedSldBtn")->click();
    EXPECT_EQ(w.viewer.takeRebuilt(), (std::vector<int>{1, 2}));
    EXPECT_EQ(zeros(w.state.VISUALVOL[1]), 6u * 6 * 4 - 4u * 4 * 2);
    EXPECT_GT(zeros(dropped), 0u);
    EXPECT_TRUE(kept.DATA.empty());
    // The command is over: the next click runs.
    w.command("ClearSldBtn")->click();
    EXPECT_EQ(zeros(dropped), 0u);
}

// Against the viewer window: one thumb move over three selected viewports renders each viewport
// once, and the GPU rebuild leaves the viewport's 3D window.
TEST(SliderFrmTest, TheViewerRendersEachViewportOncePerThumbMove) {
    ViewerHarness h;
    VisualFrmStrippingLink link(*h.viewer);
    SliderFrm w(*h.state, link);
    for (int k : {0, 3, 5}) {
        fillSlot(*h.state, k, 12, 12, 6, [](int s, int y, int x) { return 100 + s + y + x; });
        h.state->VISUALVOL[k].BCKDATA = h.state->VISUALVOL[k].DATA.deepCopy();
        w.findChild<QToolButton*>(QStringLiteral("SlbBtn%1").arg(k + 1))->click();
    }
    h.takeRenders();
    w.findChild<RangeSlider*>(QStringLiteral("xsldsld"))->setPositions(30, 70);
    EXPECT_EQ(h.takeRenders(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    h.state->LOWDISPTHR[3] = -50;
    h.state->VRDISPMAX[3] = 400;
    w.findChild<QPushButton*>(QStringLiteral("InsidedSldBtn"))->click();
    EXPECT_EQ(h.takeRenders(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FLOAT_EQ(h.viewer->NIFTIVOL()[3].DISPLAYMIN(), -50);
    EXPECT_FLOAT_EQ(h.viewer->NIFTIVOL()[3].DISPLAYMAX(), 350);
    EXPECT_GT(zeros(h.state->VISUALVOL[3]), 0u);
}

}  // namespace
