#pragma once
// The visit order of every perfusion step: slice by slice, row by row, column by column, over
// the voxels whose frame-0 value is in range, each with its enhancement curve S(t) − S(0).
#include <cstdint>
#include <vector>

#include "perfusion/HemoraState.h"
#include "perfusion/TimingMaps.h"

namespace qv {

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

}  // namespace qv
