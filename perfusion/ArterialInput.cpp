#include "perfusion/ArterialInput.h"

#include <algorithm>
#include <cmath>

#include "common/IndexSort.h"
#include "numerics/GammaFit.h"
#include "numerics/NonlinearFit.h"
#include "perfusion/SampleStatistics.h"
#include "perfusion/VoxelVisit.h"

namespace qv {

namespace {

int32_t roundToInt(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

[[noreturn]] void noArterialInput(const std::string& stage) {
    throw HemoraError("No arterial input function found (" + stage +
                      "): the series shows no usable contrast enhancement. No maps are written.");
}

}  // namespace

void FINDAIF(HemoraState& state, int vpos) {
    state.write("Finding AIF...");
    const VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(vpos)];
    const int32_t T = s.TDIM;
    state.AIFBUFF.assign(static_cast<std::size_t>(T), 0.0f);
    auto peakOf = [&](std::size_t at, const std::vector<int32_t>& e) {
        return e[static_cast<std::size_t>(roundToInt(state.TTPBUFF[at]))];
    };

    // Stage 1: the enhancing voxels.
    std::vector<float> ttps, peaks;
    int32_t largestPeak = 0;
    forEachInRange(state, s, [&](std::size_t at, const std::vector<int32_t>& e) {
        const float ttp = state.TTPBUFF[at];
        const int32_t peak = peakOf(at, e);
        if (ttp > 0 && peak > 0) {
            ttps.push_back(ttp);
            peaks.push_back(static_cast<float>(peak));
            largestPeak = std::max(largestPeak, peak);
        }
    });
    if (ttps.empty()) noArterialInput("no enhancing voxel");
    const Statistics timing = statistics(ttps);
    const Statistics height = statistics(peaks);
    const float VVALMAX = static_cast<float>(largestPeak);

    // Stage 2: candidates peaking no later than one deviation after the mean time and rising well
    // above the typical peak. Arteries peak before nearly all tissue, often before one deviation
    // below the mean, so the window of peak times opens at frame 1 rather than there.
    const int32_t LO = roundToInt(static_cast<float>(timing.mean - timing.deviation));
    const int32_t HI = roundToInt(static_cast<float>(timing.mean + timing.deviation));
    const long double H = 0.33L * static_cast<float>(2.0f * height.deviation + height.mean);
    struct Candidate {
        std::size_t at;
        int32_t peak;  // E(TTP)
    };
    std::vector<Candidate> candidates;
    std::vector<float> candidateTtps;
    if (LO > 0 && HI < T) {
        forEachInRange(state, s, [&](std::size_t at, const std::vector<int32_t>& e) {
            const float ttp = state.TTPBUFF[at];
            if (ttp < 1 || ttp > HI) return;
            for (int32_t t = LO; t <= HI; ++t) {
                const int32_t v = e[static_cast<std::size_t>(t)];
                if (H < v && v <= VVALMAX) {
                    candidates.push_back({at, peakOf(at, e)});
                    candidateTtps.push_back(ttp);
                    return;
                }
            }
        });
    }
    if (candidates.empty()) noArterialInput("no candidate voxel");
    const Statistics candidateTiming = statistics(candidateTtps);

    // Stage 3: the earliest-peaking candidates, and of those only the ones enhancing at least half
    // as much as the strongest: the few arterial voxels among thousands of early tissue voxels
    // would otherwise be outvoted in the mean.
    const float limit = std::trunc(static_cast<float>(candidateTiming.mean - candidateTiming.deviation));
    int32_t strongest = 0;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (candidateTtps[k] <= limit) strongest = std::max(strongest, candidates[k].peak);
    }
    state.ARTERIALVOXELS.clear();
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (candidateTtps[k] <= limit && 2 * int64_t{candidates[k].peak} >= strongest) {
            state.ARTERIALVOXELS.push_back(candidates[k].at);
        }
    }
    if (state.ARTERIALVOXELS.empty()) noArterialInput("no arterial voxel");

    const std::size_t frameStride = static_cast<std::size_t>(s.volumeVoxels());
    std::vector<long double> sums(static_cast<std::size_t>(T), 0.0L);
    for (std::size_t at : state.ARTERIALVOXELS) {
        const int16_t s0 = state.DCMIMPORTBUFFER[at];
        for (int32_t t = 0; t < T; ++t) sums[static_cast<std::size_t>(t)] += state.DCMIMPORTBUFFER[at + t * frameStride] - s0;
    }
    for (int32_t t = 0; t < T; ++t) {
        state.AIFBUFF[static_cast<std::size_t>(t)] = static_cast<float>(sums[static_cast<std::size_t>(t)] / state.ARTERIALVOXELS.size());
    }
    state.AIFPEAKVAL = *std::max_element(state.AIFBUFF.begin(), state.AIFBUFF.end());
    state.ARTFACT = state.AIFPEAKVAL != 0.0f ? VVALMAX / state.AIFPEAKVAL : 0.0f;
    // The arterial curve stays the mean arterial enhancement. Scaling it by the peak over the
    // latest candidate time to peak (a frame number) would make blood volume and flow depend on
    // the dose and on when the scan started.

    state.AIFTTP = static_cast<float>(DecSortIndex(state.AIFBUFF)[0]);
    const int32_t P = roundToInt(state.AIFTTP);
    const long double nearPeak = 0.95L * state.AIFBUFF[static_cast<std::size_t>(P)];
    state.AIFBAT = static_cast<float>(P);
    for (int32_t t = 0; t < P; ++t) {
        if (state.AIFBUFF[static_cast<std::size_t>(t)] >= nearPeak) {
            state.AIFBAT = static_cast<float>(t);
            break;
        }
    }
    state.USUALBAT = state.AIFBAT <= 10 ? state.AIFBAT - 1 : static_cast<float>(std::nearbyintl(0.66L * state.AIFBAT));
    if (state.USUALBAT < 0) state.USUALBAT = 0;
    const long double R = std::nearbyintl(0.33L * state.AIFPEAKVAL);
    state.AIFRETURN = static_cast<float>(T);
    for (int32_t t = P; t < T; ++t) {
        if (state.AIFBUFF[static_cast<std::size_t>(t)] <= R) {
            state.AIFRETURN = static_cast<float>(t);
            break;
        }
    }
    const int32_t LB = roundToInt(state.AIFBAT - 1) > 0 ? roundToInt(state.AIFBAT) - 1 : roundToInt(state.AIFBAT);
    const int32_t UB = std::min(roundToInt(state.AIFRETURN + 2), T);
    GAMMAFITAIF(state, LB, UB, vpos);
    state.OVERALLMAX = *std::max_element(state.AIFBUFF.begin(), state.AIFBUFF.end());
    state.PERFOFFSET = roundToInt(state.USUALBAT);
    state.writeLine("Done");
}

void GAMMAFITAIF(HemoraState& state, int32_t battime, int32_t returntime, int vpos) {
    const int32_t T = state.VISUALVOL[static_cast<std::size_t>(vpos)].TDIM;
    // The fitter's default, whatever optimiser an earlier voxel fit in this thread left chosen.
    SETOPTALGO(NL_MARQ);
    SETMAXPARAM(4);
    for (uint8_t i = 1; i <= 4; ++i) SETPARAMBOUNDS(i, 0, 1000);
    TVector X, Y, B, ycalc;
    TMatrix V;
    DIMVECTOR(X, T);
    DIMVECTOR(Y, T);
    for (int32_t i = 1; i <= T; ++i) {
        X[i] = i - 1;
        Y[i] = state.AIFBUFF[static_cast<std::size_t>(i - 1)];
    }
    DIMVECTOR(B, 4);
    DIMMATRIX(V, 4, 4);
    GAMMAFIT(X, Y, battime, returntime, 10000, 1e-8, B, V);
    DIMVECTOR(ycalc, T);
    for (int32_t j = std::max(battime, 0); j <= T; ++j) ycalc[j] = GAMMAFIT_FUNC(X[j], B);
    for (int32_t t = 0; t < T; ++t) state.AIFBUFF[static_cast<std::size_t>(t)] = static_cast<float>(ycalc[t + 1]);
}

}  // namespace qv
