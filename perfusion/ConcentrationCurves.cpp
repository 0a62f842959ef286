/*
 * Turns the signal of each in-range voxel into a concentration curve, fits it, and stores the
 * result frame by frame in CMTBUFF. COMPUTECMT clears that buffer, then either hands the stage to
 * workers or goes through the slices with fitSliceCurves. TTPBUFF and PERFOFFSET must be filled
 * beforehand, since the fit is given both.
 */
#include "perfusion/ConcentrationCurves.h"

#include <exception>
#include <string>
#include <vector>

#include "perfusion/SlabHandOff.h"
#include "perfusion/VoxelCurves.h"

namespace qv {

void fitSliceCurves(const HemoraState& state, const SeriesShape& shape, int32_t z, float* out, std::size_t frameStride,
                    const std::function<void(int32_t)>& rowDone) {
    const std::size_t sliceSize = static_cast<std::size_t>(shape.X) * shape.Y;
    const std::size_t volumeSize = sliceSize * static_cast<std::size_t>(shape.Z);
    std::vector<float> curve(static_cast<std::size_t>(shape.T));
    for (int32_t y = 0; y < shape.Y; ++y) {
        for (int32_t x = 0; x < shape.X; ++x) {
            const std::size_t inSlice = static_cast<std::size_t>(y) * shape.X + x;
            const std::size_t at = static_cast<std::size_t>(z) * sliceSize + inSlice;
            const int16_t* signal = &state.DCMIMPORTBUFFER[at];
            if (!state.inRange(*signal)) continue;
            concentrationCurve(signal, volumeSize, curve);
            try {
                fitVoxelCurve(curve, state.TTPBUFF[at], state.PERFOFFSET);
            } catch (const std::exception&) {
                // The fit works in the same buffer and may stop after changing part of it, so the
                // curve is computed again from the signal.
                concentrationCurve(signal, volumeSize, curve);
            }
            for (std::size_t t = 0; t < curve.size(); ++t) out[t * frameStride + inSlice] = curve[t];
        }
        if (rowDone) rowDone(y);
    }
}

void COMPUTECMT(HemoraState& state, int vpos) {
    state.write("Performing Gamma Fitting...");
    const VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(vpos)];
    const std::size_t stride = static_cast<std::size_t>(s.volumeVoxels());
    state.CMTBUFF.assign(stride * static_cast<std::size_t>(s.TDIM), 0.0f);
    if (state.NBCPU >= 2) {
        handOffToWorkers(state, vpos, WorkerStage::Fit);
        state.writeLine("...Done");
        return;
    }
    const SeriesShape shape{s.XDIM, s.YDIM, s.ZDIM, s.TDIM};
    const auto rowDone = [&](int32_t y) {
        // With 256 rows the remainder is 0 at rows 0, 64, 128 and 192, which gives four dots a
        // slice.
        if ((4 * y) % s.YDIM == 0) state.write(".");
    };
    for (int32_t z = 0; z < s.ZDIM; ++z) {
        fitSliceCurves(state, shape, z, state.CMTBUFF.data() + static_cast<std::size_t>(z) * s.sliceVoxels(), stride, rowDone);
        // The figure counts the slices before this one: of 16 slices the first prints 0% and the
        // last 93%.
        state.write(std::to_string(100 * z / s.ZDIM) + "%");
    }
    state.writeLine("...Done");
}

}  // namespace qv
