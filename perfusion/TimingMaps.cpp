/*
 * Derives three per-voxel maps from the enhancement curves that forEachInRange supplies.
 * COMPUTETTP has to run first, since the other two read its TTPBUFF.
 */
#include "perfusion/TimingMaps.h"

#include <cmath>
#include <vector>

#include "common/IndexSort.h"
#include "perfusion/VoxelVisit.h"

namespace qv {


void COMPUTETTP(HemoraState& state, int vpos) {
    state.write("Computing TTP...");
    const VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(vpos)];
    state.TTPBUFF.assign(static_cast<std::size_t>(s.volumeVoxels()), 0.0f);
    std::vector<float> values(static_cast<std::size_t>(s.TDIM));
    forEachInRange(state, s, [&](std::size_t at, const std::vector<int32_t>& e) {
        for (std::size_t t = 0; t < e.size(); ++t) values[t] = static_cast<float>(e[t]);
        // The curve holds 0 at frame 0, so the peak value found here is never negative.
        state.TTPBUFF[at] = static_cast<float>(DecSortIndex(values)[0]);
    });
    state.writeLine("Done");
}

void COMPUTEBAT(HemoraState& state, int vpos) {
    state.write("Computing BAT...");
    const VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(vpos)];
    state.BATBUFF.assign(static_cast<std::size_t>(s.volumeVoxels()), 0.0f);
    forEachInRange(state, s, [&](std::size_t at, const std::vector<int32_t>& e) {
        const int32_t p = static_cast<int32_t>(std::nearbyint(state.TTPBUFF[at]));
        // A peak of 60 gives a threshold of 19.8, so a frame at 19 is passed over and one at 20 is
        // the arrival. A curve that is 0 throughout has threshold 0 and stops at frame 0.
        const long double threshold = 0.33L * e[static_cast<std::size_t>(p)];
        int32_t l = 0;
        while (l < p && e[static_cast<std::size_t>(l)] < threshold) ++l;
        state.BATBUFF[at] = static_cast<float>(l);
    });
    state.writeLine("Done");
}

void COMPUTETMAX(HemoraState& state, int vpos) {
    state.write("Computing TMax...");
    const VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(vpos)];
    state.TMAXBUFF.assign(static_cast<std::size_t>(s.volumeVoxels()), 0.0f);
    forEachInRange(state, s, [&](std::size_t at, const std::vector<int32_t>&) {
        // The difference keeps its sign: with AIFTTP at 11, a voxel peaking at frame 9 gets −2.
        state.TMAXBUFF[at] = state.TTPBUFF[at] - state.AIFTTP;
    });
    state.writeLine("Done");
}

}  // namespace qv
