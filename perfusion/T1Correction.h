#pragma once
// The leakage correction of the perfusion series, which the pipeline does not run: relative
// curves of every in-range voxel, a reference curve from the voxels whose late signal is back
// at their baseline, and a corrected series for the leaky voxels, whose late signal stays well
// below their baseline, from a logistic fit of their relative curve against the reference.
#include "perfusion/HemoraState.h"

namespace qv {

// Needs PERFOFFSET (the baseline length). Fills CMTBUFF with the relative curves S(t) / mean
// baseline signal (keeping the elements it cannot divide) and PERMBUFF with the corrected series:
// for a leaky voxel its frame-0 signal at every frame, plus round(e^−v × baseline mean) on the
// late frames after its peak where its relative value v lies below the reference fit's; 0 for
// every other voxel. DCMIMPORTBUFFER is left as it was. Throws HemoraError when the baseline is
// empty or no voxel can serve as reference.
void T1CORR(HemoraState& state, int vpos);

}  // namespace qv
