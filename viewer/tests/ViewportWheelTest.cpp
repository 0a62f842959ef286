// The wheel over a viewport image: one slice per event, with Alt the slab, with Ctrl the offset
// in series synchronisation, which it leaves switched on.
#include <gtest/gtest.h>

#include "support/MouseEvents.h"
#include "support/RecordingServices.h"
#include "support/ViewerHarness.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"

using namespace qv;
using namespace qv::test;

namespace {

constexpr QPoint kNotch(0, 120);  // one notch away from the user: the next slice

// The recorder is built on the harness's state, which exists by then because a base is constructed
// before the members. Installed in the viewer, it lists in syncs the viewports that were
// synchronised.
struct Wheel : ViewerHarness {
    RecordingGeometry geometry{*state};
    Wheel() { viewer->setGeometryServices(&geometry); }
    // Viewport k shows "T" of a 8 x 8 x (max + 1) slot, its slider on min..max at position.
    SliceSlider& show(int k, double min, double max, double position, const char* orientation = "T") {
        // With max + 1 slices the slider's maximum is the index of the last slice: max 9 gives
        // slices 0 to 9, slice s holding the value s.
        fillSlot(*state, k, 8, 8, static_cast<int>(max) + 1, [](int s, int, int) { return s; });
        setOrientation(k, orientation);
        SliceSlider& slider = *panel(k).VimgSld;
        slider.setMaximum(max);
        slider.setMinimum(min);
        slider.setPosition(position);
        // Setting up may render and synchronise; both logs are emptied so that a test counts only
        // what its own wheel events cause.
        takeRenders();
        geometry.syncs.clear();
        return slider;
    }
    void turn(int k, QPoint delta, Qt::KeyboardModifiers keys = {}) { wheel(panel(k).VisualImg, {50, 50}, delta, keys); }
};

TEST(ViewportWheelTest, EachEventStepsOneSliceAndCtrlMovesTheOffsetAndSwitchesSynchronisationOn) {
    struct Case {
        const char* name;
        int k;
        Qt::KeyboardModifiers keys;
        QPoint delta;
        double min, max, position;
        int32_t gap;
        bool syncBefore;
        double positionAfter;
        int32_t gapAfter;
        bool syncAfter;
        std::vector<int> renders, syncs;
    };
    // Three notches in one event still step one slice, 5 to 6. With Ctrl, position and offset each
    // stop at the slider's range on their own: on 2..9 a turn down takes position 5 to 4 while the
    // offset stays at 2. A Ctrl turn that moves the position expects two renders but one
    // synchronisation; with the slider already at its end it expects one of each.
    const Case cases[] = {
        {"down", 0, {}, -kNotch, 0, 9, 5, 0, false, 4, 0, false, {0}, {}},
        {"up", 0, {}, kNotch, 0, 9, 5, 0, false, 6, 0, false, {0}, {}},
        {"down at Min", 0, {}, -kNotch, 0, 9, 0, 0, false, 0, 0, false, {}, {}},
        {"up at Max", 0, {}, kNotch, 0, 9, 9, 0, false, 9, 0, false, {}, {}},
        {"up, synchronised", 1, {}, kNotch, 0, 9, 5, 2, true, 6, 2, true, {1}, {1}},
        {"three notches", 0, {}, 3 * kNotch, 0, 9, 5, 0, false, 6, 0, false, {0}, {}},
        {"Shift is no key here", 0, Qt::ShiftModifier, -kNotch, 0, 9, 5, 0, false, 4, 0, false, {0}, {}},
        // The horizontal axis, where X11 puts Alt with the wheel.
        {"horizontal", 0, {}, QPoint(-120, 0), 0, 9, 5, 0, false, 4, 0, false, {0}, {}},
        {"Ctrl down at Min with the offset at Min", 4, Qt::ControlModifier, -kNotch, 0, 9, 0, 0, false, 0, 0, true,
         {4}, {4}},
        {"Ctrl up on viewport 3, synchronisation off", 2, Qt::ControlModifier, kNotch, 0, 9, 4, 0, false, 5, 1, true,
         {2, 2}, {2}},
        {"Ctrl down, synchronised", 2, Qt::ControlModifier, -kNotch, 0, 9, 4, 3, true, 3, 2, true, {2, 2}, {2}},
        {"Ctrl up stops the offset at Max", 3, Qt::ControlModifier | Qt::ShiftModifier, kNotch, 0, 9, 9, 9, false, 9,
         9, true, {3}, {3}},
        {"Ctrl down stops the offset at Min", 3, Qt::ControlModifier, -kNotch, 2, 9, 5, 2, false, 4, 2, true,
         {3, 3}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each row, since Ctrl leaves synchronisation on and would carry it into
        // the next.
        Wheel h;
        SliceSlider& slider = h.show(c.k, c.min, c.max, c.position);
        h.state->GAPSLICE[c.k] = c.gap;
        h.state->SYNCSERSTATE = c.syncBefore;
        h.turn(c.k, c.delta, c.keys);
        EXPECT_DOUBLE_EQ(slider.position(), c.positionAfter);
        EXPECT_EQ(h.state->GAPSLICE[c.k], c.gapAfter);
        EXPECT_EQ(h.state->SYNCSERSTATE, c.syncAfter);
        EXPECT_EQ(h.takeRenders(), c.renders);
        EXPECT_EQ(h.geometry.syncs, c.syncs);
        EXPECT_EQ(h.state->SLDTHICK[c.k], 0);
    }
}

// Thickness stops at half the maximum, cut to a whole number: 9 / 2 gives 4, 1 / 2 gives 0. The
// knob is 32 plus 6 per step of thickness, so 4 gives 56. The position goes up one slice per event
// even when the slab cannot grow.
TEST(ViewportWheelTest, AltStepsTheSlabWithinHalfTheRangeAndItsKnobInEveryOrientation) {
    struct Case {
        const char* orientation;
        double max;
        std::vector<int32_t> thickness;
        std::vector<int> knobs;
    };
    const Case cases[] = {
        {"T", 1, {0, 0}, {32, 32}},
        {"T", 9, {1, 2, 3, 4, 4}, {38, 44, 50, 56, 56}},
        {"O", 9, {1, 2, 3, 4, 4}, {38, 44, 50, 56, 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << " " << c.max);
        Wheel h;
        SliceSlider& slider = h.show(5, 0, c.max, 0, c.orientation);
        for (size_t i = 0; i < c.thickness.size(); ++i) {
            h.turn(5, kNotch, Qt::AltModifier);
            EXPECT_EQ(h.state->SLDTHICK[5], c.thickness[i]) << i;
            EXPECT_EQ(slider.knobLength(), c.knobs[i]) << i;
            EXPECT_DOUBLE_EQ(slider.position(), std::min<double>(static_cast<double>(i) + 1, c.max));
        }
        // Down thins the slab one step per event, never below 0, and steps back.
        const double position = slider.position();
        // Read before the turn, as both expectations are relative: 4 becomes 3 with a maximum of
        // 9, while 0 stays 0 with a maximum of 1.
        const int32_t thick = h.state->SLDTHICK[5];
        h.turn(5, -kNotch, Qt::AltModifier);
        EXPECT_EQ(h.state->SLDTHICK[5], std::max(0, thick - 1));
        EXPECT_DOUBLE_EQ(slider.position(), position - 1);
        // The wheel leaves the display switches alone.
        EXPECT_FALSE(h.state->DSPFASTSTATE);
        EXPECT_EQ(h.state->ANOTATESTATE, 2);
    }
    // A slab already at 0 stays there, but the same event still takes the position from 3 to 2.
    Wheel h;
    SliceSlider& slider = h.show(6, 0, 9, 3);
    h.turn(6, -kNotch, Qt::AltModifier);
    EXPECT_EQ(h.state->SLDTHICK[6], 0);
    EXPECT_EQ(slider.knobLength(), 32);
    EXPECT_DOUBLE_EQ(slider.position(), 2);
}

}  // namespace
