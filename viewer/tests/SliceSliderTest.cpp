// The slice slider on its own: what presses, the wheel and range changes do to its position,
// and which of them announce a change.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/ManagerTestSupport.h"
#include "support/MouseEvents.h"
#include "viewer/SliceSlider.h"

using namespace qv;
using namespace qv::test;

namespace {

// A 24 x 384 slider: a 32-pixel knob travels 352 pixels.
struct Application {
    Application() { ensureApplication(); }
};

struct Slider : Application {
    SliceSlider slider;
    Slider(double max, double position) {
        slider.resize(24, 384);
        slider.setMaximum(max);
        slider.setPosition(position);
    }
};

TEST(SliceSliderTest, PressesFollowTheirButtonRules) {
    struct Case {
        const char* what;
        double max, start;
        int y;
        Qt::MouseButton button;
        double after;
    };
    const Case cases[] = {
        // Knob of 0..99 at 50 spans 178..209.
        {"left on the knob starts a drag, no step", 99, 50, 190, Qt::LeftButton, 50},
        {"left above the knob: one page up", 99, 50, 10, Qt::LeftButton, 48},
        {"left below the knob: one page down", 99, 50, 370, Qt::LeftButton, 52},
        // On 0..20 the pointer just above the knob lies less than a page away: the step stops there.
        {"left just above the knob stops at the pointer", 20, 10, 175, Qt::LeftButton, (175 - 16) / 352.0 * 20},
        {"middle jumps to the pointer", 99, 50, 200, Qt::MiddleButton, (200 - 16) / 352.0 * 99},
        {"right does nothing", 99, 50, 10, Qt::RightButton, 50},
    };
    for (const Case& c : cases) {
        Slider s(c.max, c.start);
        QSignalSpy pressed(&s.slider, &SliceSlider::pressed);
        mousePress(&s.slider, QPoint(12, c.y), c.button);
        mouseRelease(&s.slider, QPoint(12, c.y), c.button);
        EXPECT_DOUBLE_EQ(s.slider.position(), c.after) << c.what;
        EXPECT_EQ(pressed.count(), 1) << c.what;
    }
}

TEST(SliceSliderTest, KnobDragGivesFractionalPositions) {
    Slider s(99, 50);
    QSignalSpy changed(&s.slider, &SliceSlider::positionChanged);
    mousePress(&s.slider, QPoint(12, 190), Qt::LeftButton);  // 12 pixels into the knob
    mouseMove(&s.slider, QPoint(12, 290), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.slider.position(), (290 - 12) / 352.0 * 99);
    mouseMove(&s.slider, QPoint(12, 1000), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.slider.position(), 99);
    mouseRelease(&s.slider, QPoint(12, 1000), Qt::LeftButton);
    mouseMove(&s.slider, QPoint(12, 20), Qt::NoButton);  // no drag after the release
    EXPECT_DOUBLE_EQ(s.slider.position(), 99);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(s.slider.toolTip(), QStringLiteral("99"));
}

TEST(SliceSliderTest, WheelStepsOnePageOrWithCtrlOneIncrement) {
    struct Case {
        QPoint delta;
        Qt::KeyboardModifiers modifiers;
        double start, after;
        int changes;
    };
    const Case cases[] = {
        {{0, 120}, {}, 50, 48, 1},                    // away from the user: up a page
        {{0, -120}, {}, 50, 52, 1},                   // towards the user: down a page
        {{0, -120}, Qt::ControlModifier, 50, 51, 1},  // Ctrl: one increment
        {{0, 30}, {}, 50, 48, 1},                     // a fine wheel still steps once
        {{120, 0}, Qt::AltModifier, 50, 48, 1},       // Alt arrives on the horizontal axis
        {{0, -120}, {}, 99, 99, 0},                   // at Max: no change, no event
        {{0, 120}, {}, 1, 0, 1},                      // limited to Min
    };
    for (const Case& c : cases) {
        Slider s(99, c.start);
        QSignalSpy changed(&s.slider, &SliceSlider::positionChanged);
        QSignalSpy turned(&s.slider, &SliceSlider::wheelTurned);
        wheel(&s.slider, QPoint(12, 100), c.delta, c.modifiers);
        EXPECT_DOUBLE_EQ(s.slider.position(), c.after) << c.delta.x() << "," << c.delta.y();
        EXPECT_EQ(changed.count(), c.changes);
        ASSERT_EQ(turned.count(), 1);
        EXPECT_EQ(turned.at(0).at(0).toInt(), c.delta.y() ? c.delta.y() : c.delta.x());
    }
}

TEST(SliceSliderTest, RangeChangesMoveThePositionIntoTheRangeAfterAnnouncingIt) {
    Slider s(99, 50.5);
    std::vector<std::string> order;
    QObject::connect(&s.slider, &SliceSlider::rangeChanged, [&] { order.push_back("range"); });
    QObject::connect(&s.slider, &SliceSlider::positionChanged,
                     [&](double p) { order.push_back("position " + std::to_string(static_cast<int>(p))); });
    s.slider.setMaximum(9);
    EXPECT_DOUBLE_EQ(s.slider.position(), 9);
    s.slider.setMaximum(9);    // unchanged: nothing
    s.slider.setPosition(9);   // the value it has: nothing
    s.slider.setMaximum(200);  // growing keeps the position
    s.slider.setPosition(-5);  // limited to Min
    EXPECT_EQ(order, (std::vector<std::string>{"range", "position 9", "range", "position 0"}));
    s.slider.setKnobLength(56);
    EXPECT_EQ(s.slider.knobLength(), 56);
}

}  // namespace
