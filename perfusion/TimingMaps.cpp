#include "perfusion/TimingMaps.h"

#include <cmath>
#include <vector>

#include "perfusion/SortIndex.h"

namespace qv {

namespace {

// Visits every in-range voxel, slice by slice, row by row, column by column, with its
// enhancement curve E(t) = S(t) - S(0).
template <typename F>
void forEachInRange(const HemoraState& state, const VolumeSlot& s, F&& visit) {
    const std::size_t frameStride = static_cast<std::size_t>(s.ZDIM) * s.YDIM * s.XDIM;
    std::vector<int32_t> e(static_cast<std::size_t>(s.TDIM));
    for (int32_t z = 0; z < s.ZDIM; ++z) {
        for (int32_t y = 0; y < s.YDIM; ++y) {
            for (int32_t x = 0; x < s.XDIM; ++x) {
                const std::size_t at = seriesIndex(s, 0, z, y, x);
                const int16_t s0 = state.DCMIMPORTBUFFER[at];
                if (!state.inRange(s0)) continue;
                for (int32_t t = 0; t < s.TDIM; ++t) {
                    e[static_cast<std::size_t>(t)] = state.DCMIMPORTBUFFER[at + static_cast<std::size_t>(t) * frameStride] - s0;
                }
                visit(mapIndex(s, z, y, x), e);
            }
        }
    }
}

}  // namespace

void COMPUTETTP(HemoraState& state, int vpos) {
    state.write("Computing TTP...");
    const VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(vpos)];
    state.TTPBUFF.assign(static_cast<std::size_t>(s.volumeVoxels()), 0.0f);
    std::vector<float> values(static_cast<std::size_t>(s.TDIM));
    forEachInRange(state, s, [&](std::size_t at, const std::vector<int32_t>& e) {
        for (std::size_t t = 0; t < e.size(); ++t) values[t] = static_cast<float>(e[t]);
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
        state.TMAXBUFF[at] = state.TTPBUFF[at] - state.AIFTTP;
    });
    state.writeLine("Done");
}

}  // namespace qv
