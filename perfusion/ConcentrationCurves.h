#pragma once
// Concentration curves S(t) − S(0) of the in-range voxels, each replaced by its gamma-variate
// fit, into CMTBUFF.
#include <span>
#include <vector>

#include "perfusion/HemoraState.h"

namespace qv {

// Writes "Performing Gamma Fitting...", progress marks, and "...Done". Voxels that are not in
// range keep all-zero curves.
void COMPUTECMT(HemoraState& state, int vpos);

}  // namespace qv
