#pragma once
// Concentration curves S(t) − S(0) of the in-range voxels, each replaced by its gamma-variate
// fit, into CMTBUFF.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "perfusion/HemoraState.h"

namespace qv {

// Writes "Performing Gamma Fitting...", progress marks, and "...Done". Voxels that are not in
// range keep all-zero curves.
void COMPUTECMT(HemoraState& state, int vpos);

// The sizes a slice's fit reads DCMIMPORTBUFFER ([t·Z + z][y][x]) and TTPBUFF ([z][y][x]) with.
struct SeriesShape {
    int32_t X = 0, Y = 0, Z = 0, T = 0;
};

// The fitted curve of every in-range voxel of slice z, written to out[t·frameStride + y·X + x];
// other voxels are not written. A fit that raises an error leaves that voxel its unfitted curve.
// rowDone(y), when given, is called after each row. Reads the state only, so fits of different
// slices can run on different threads at once.
void fitSliceCurves(const HemoraState& state, const SeriesShape& shape, int32_t z, float* out, std::size_t frameStride,
                    const std::function<void(int32_t)>& rowDone = {});

}  // namespace qv
