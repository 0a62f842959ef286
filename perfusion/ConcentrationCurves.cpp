#include "perfusion/ConcentrationCurves.h"

#include <string>

#include "perfusion/CurveBuffer.h"
#include "perfusion/SlabHandOff.h"
#include "perfusion/TimingMaps.h"
#include "perfusion/VoxelCurves.h"

namespace qv {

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
    std::vector<float> curve(static_cast<std::size_t>(s.TDIM));
    for (int32_t z = 0; z < s.ZDIM; ++z) {
        for (int32_t y = 0; y < s.YDIM; ++y) {
            for (int32_t x = 0; x < s.XDIM; ++x) {
                const std::size_t at = mapIndex(s, z, y, x);
                if (!state.inRange(state.DCMIMPORTBUFFER[at])) continue;
                concentrationCurve(&state.DCMIMPORTBUFFER[at], stride, curve);
                fitVoxelCurve(curve, state.TTPBUFF[at], state.PERFOFFSET);
                writeVoxelCurve(state.CMTBUFF, s, at, curve);
            }
            if ((4 * y) % s.YDIM == 0) state.write(".");
        }
        state.write(std::to_string(100 * z / s.ZDIM) + "%");
    }
    state.writeLine("...Done");
}

}  // namespace qv
