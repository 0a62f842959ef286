#pragma once
// The fast, unlabelled rendering of a gesture (a knob or border drag, a window drag in the
// image, an opacity drag, Alt with the wheel over a slider). While one is held the pictures are
// drawn small and without labels; when it ends, however it ends (release, reset, an error that
// leaves the handler), the switches return to the values the display-options menu chose.
#include <optional>
#include <utility>

#include "viewer/core/state/ViewerState.h"

namespace qv {

class DraftRendering {
public:
    explicit DraftRendering(ViewerState& state) : state_(state) {
        state.ANOTATESTATE = 0;
        state.DSPFASTSTATE = true;
    }
    ~DraftRendering() {
        state_.ANOTATESTATE = state_.BAKANOTSTATE;
        state_.DSPFASTSTATE = state_.BAKDSPFASTSTATE;
    }
    DraftRendering(const DraftRendering&) = delete;
    DraftRendering& operator=(const DraftRendering&) = delete;

private:
    ViewerState& state_;
};

// A gesture holds its draft in an optional member, made with emplace (which ends a draft left
// behind first); a step of the gesture that throws ends the draft before the error goes on.
template <class Step>
void endDraftOnThrow(std::optional<DraftRendering>& draft, Step&& step) {
    try {
        std::forward<Step>(step)();
    } catch (...) {
        draft.reset();
        throw;
    }
}

}  // namespace qv
