/*
 * Turns the per-voxel curves in CMTBUFF into blood volume, blood flow and transit time maps on one
 * slot's grid. Each step first sets its whole map to 0 and then computes only voxels whose
 * DCMIMPORTBUFFER value is in range, so the rest stay 0. COMPUTECBF reads the finished CBVBUFF and
 * COMPUTEMTT reads both earlier maps, so the three must run in that order.
 */
#include "perfusion/PerfusionMaps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "perfusion/CurveBuffer.h"
#include "perfusion/TimingMaps.h"

namespace qv {

namespace {

// A frame whose addition overflows is left out of the sum.
float guardedSum(std::span<const float> curve) {
    float sum = 0.0f;
    for (float v : curve) {
        const float next = sum + v;
        // A NaN or infinite sample is skipped by the same test, so the running sum stays finite.
        if (std::isfinite(next)) sum = next;
    }
    return sum;
}

template <typename F>
void forEachInRangeVoxel(const HemoraState& state, const VolumeSlot& s, F&& visit) {
    for (int32_t z = 0; z < s.ZDIM; ++z) {
        for (int32_t y = 0; y < s.YDIM; ++y) {
            for (int32_t x = 0; x < s.XDIM; ++x) {
                const std::size_t at = mapIndex(s, z, y, x);
                if (state.inRange(state.DCMIMPORTBUFFER[at])) visit(at);
            }
        }
    }
}

}  // namespace

void COMPUTECBV(HemoraState& state, int vpos) {
    state.write("Computing CBV...");
    const VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(vpos)];
    state.CBVBUFF.assign(static_cast<std::size_t>(s.volumeVoxels()), 0.0f);
    float sumAif = 0.0f;
    for (float v : state.AIFBUFF) sumAif += v;
    const float K = 100.0f * 0.7051282f;
    std::vector<float> curve(static_cast<std::size_t>(s.TDIM));
    forEachInRangeVoxel(state, s, [&](std::size_t at) {
        readVoxelCurve(state.CMTBUFF, s, at, curve);
        float cbv = 0.0f;
        if (sumAif != 0.0f) {
            // A curve sum of 2 over an arterial sum of 50 gives 0.04 × 70.51282, about 2.82.
            cbv = (guardedSum(curve) / sumAif) * K;
            if (!std::isfinite(cbv)) cbv = 0.0f;
        }
        // A value above 100 is dropped, not held at the limit: 130 becomes 0, and that voxel's CBF
        // and MTT then come out 0 too.
        if (cbv < 0.0f || cbv > 100.0f) cbv = 0.0f;
        state.CBVBUFF[at] = cbv;
    });
    state.writeLine("Done");
}

void COMPUTECBF(HemoraState& state, int vpos) {
    state.write("Computing CBF...");
    const VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(vpos)];
    state.CBFBUFF.assign(static_cast<std::size_t>(s.volumeVoxels()), 0.0f);
    const float C = 60.0f / state.CTTR;
    std::vector<float> curve(static_cast<std::size_t>(s.TDIM));
    forEachInRangeVoxel(state, s, [&](std::size_t at) {
        readVoxelCurve(state.CMTBUFF, s, at, curve);
        const float sum = guardedSum(curve);
        const float vmax = curve.empty() ? 0.0f : *std::max_element(curve.begin(), curve.end());
        float cbf = 0.0f;
        if (sum != 0.0f && state.OVERALLMAX != 0.0f) {
            // CBV 4, curve sum 20, maximum 5 and CTTR 2 give 4 / 20 × (5 × 30) = 30.
            cbf = (state.CBVBUFF[at] / sum) * (vmax * C);
            if (!std::isfinite(cbf)) cbf = 0.0f;
        }
        state.CBFBUFF[at] = std::clamp(cbf, 0.0f, 500.0f);
    });
    state.writeLine("Done");
}

void COMPUTEMTT(HemoraState& state, int vpos) {
    state.write("Computing MTT...");
    const VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(vpos)];
    state.MTTBUFF.assign(static_cast<std::size_t>(s.volumeVoxels()), 0.0f);
    forEachInRangeVoxel(state, s, [&](std::size_t at) {
        const float cbf = state.CBFBUFF[at];
        float mtt = 0.0f;
        // CBV 4 and CBF 30 give 8. A zero CBF leaves 0, while a tiny one may give a huge quotient
        // that the clamp below holds at 500.
        if (cbf != 0.0f) mtt = (60.0f * state.CBVBUFF[at]) / cbf;
        state.MTTBUFF[at] = std::clamp(mtt, 0.0f, 500.0f);
    });
    state.writeLine("Done");
}

}  // namespace qv
