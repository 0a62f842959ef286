#pragma once
// Turning a coronal or sagittal slot into transversal slices, in place, and settling the slice
// spacing of every loaded slot.
#include "perfusion/HemoraState.h"

namespace qv {

// Reformats state.VISUALVOL[slot]; consumes the mirror requests. Every slot ends transversal.
void DCMBUFFERREFORMAT(HemoraState& state, int slot);

}  // namespace qv
