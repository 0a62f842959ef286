/*
 * Rebuilds the late signal of leaky voxels in three passes over the same in-range voxels. The
 * first pass leaves relative curves in CMTBUFF, the second averages the suitable ones into a
 * reference, and the third fits each leaky curve against that reference and fills a work series.
 * The passes cannot be merged, because the reference must be complete before the first fit.
 * PERMBUFF is replaced only at the end, so an exception on the way leaves it as it was.
 */
#include "perfusion/T1Correction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/IndexSort.h"
#include "numerics/ArithmeticFault.h"
#include "numerics/LogisticFit.h"
#include "numerics/NonlinearFit.h"
#include "perfusion/CurveBuffer.h"
#include "perfusion/SampleStatistics.h"
#include "perfusion/TimingMaps.h"

namespace qv {

namespace {

// Baseline statistics and the late mean of one relative curve.
struct CurveLevels {
    Statistics baseline;
    float late = 0;
};
CurveLevels levels(std::span<const float> curve, int32_t tdur) {
    CurveLevels l;
    const std::size_t n = static_cast<std::size_t>(tdur);
    // Baseline and late level each span tdur frames, from opposite ends: with T = 40 and tdur = 5,
    // frames 0 to 4 and 35 to 39. The two overlap once tdur exceeds half of T. The caller must
    // have checked that tdur is between 1 and T.
    l.baseline = statistics(curve.first(n));
    float sum = 0.0f;
    for (float v : curve.last(n)) sum += v;
    l.late = sum / static_cast<float>(tdur);
    return l;
}

}  // namespace

void T1CORR(HemoraState& state, int vpos) {
    state.write("Correcting Leakage...");
    const VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(vpos)];
    const int32_t T = s.TDIM;
    const int32_t tdur = state.PERFOFFSET;
    if (tdur <= 0 || tdur > T) {
        throw HemoraError("Leakage correction: no baseline frames (" + std::to_string(tdur) + " of " + std::to_string(T) + ")");
    }
    const std::size_t stride = static_cast<std::size_t>(s.volumeVoxels());
    // The resize keeps elements that already exist and zeroes only added ones, so a voxel skipped
    // for a zero baseline can still hold values of an earlier step.
    state.CMTBUFF.resize(stride * static_cast<std::size_t>(T), 0.0f);
    const auto visit = [&](auto&& f) {
        for (int32_t z = 0; z < s.ZDIM; ++z)
            for (int32_t y = 0; y < s.YDIM; ++y)
                for (int32_t x = 0; x < s.XDIM; ++x) {
                    const std::size_t at = mapIndex(s, z, y, x);
                    // The index handed on is that of frame 0; frame t of the same voxel lies t ×
                    // stride further on.
                    if (state.inRange(state.DCMIMPORTBUFFER[at])) f(at);
                }
    };
    const auto signal = [&](std::size_t at, int32_t t) {
        return state.DCMIMPORTBUFFER[at + static_cast<std::size_t>(t) * stride];
    };
    const auto baselineMean = [&](std::size_t at) {
        long double sum = 0;
        for (int32_t t = 0; t < tdur; ++t) sum += signal(at, t);
        return static_cast<float>(sum / tdur);
    };

    // Relative curves; a voxel without baseline signal keeps what the buffer held.
    std::vector<float> curve(static_cast<std::size_t>(T));
    visit([&](std::size_t at) {
        const float pmean0 = baselineMean(at);
        // Leaves only this voxel's visit, before the division by zero; the pass goes on with the
        // next voxel.
        if (pmean0 == 0.0f) return;
        for (int32_t t = 0; t < T; ++t) curve[static_cast<std::size_t>(t)] = static_cast<float>(signal(at, t)) / pmean0;
        writeVoxelCurve(state.CMTBUFF, s, at, curve);
    });

    // The reference curve: voxels whose late level is within one deviation of their baseline.
    std::vector<float> ref(static_cast<std::size_t>(T), 0.0f);
    int32_t count = 0;
    visit([&](std::size_t at) {
        readVoxelCurve(state.CMTBUFF, s, at, curve);
        const CurveLevels l = levels(curve, tdur);
        // With a baseline mean of 1.0 and a deviation of 0.05, a late level of 0.97 joins the
        // reference and one of 0.93 does not.
        if (l.baseline.mean - l.baseline.deviation <= l.late && l.late <= l.baseline.mean + l.baseline.deviation) {
            for (std::size_t t = 0; t < ref.size(); ++t) ref[t] += curve[t];
            ++count;
        }
    });
    if (count == 0) throw HemoraError("Leakage correction: no voxel returns to its baseline to serve as reference");
    for (float& v : ref) v /= static_cast<float>(count);

    // The corrected series, built beside the measured one.
    std::vector<int16_t> work(state.DCMIMPORTBUFFER.size(), 0);
    SETMAXPARAM(3);
    for (uint8_t i = 1; i <= 3; ++i) SETPARAMBOUNDS(i, -10000, 10000);
    TVector XV, YV, B, ycalc;
    TMatrix V;
    DIMVECTOR(XV, T);
    DIMVECTOR(YV, T);
    DIMVECTOR(ycalc, T);
    // The abscissa of the fit is the reference value at each frame, not the time. Library vectors
    // count from 1, so frame t sits at index t + 1.
    for (int32_t i = 1; i <= T; ++i) XV[i] = ref[static_cast<std::size_t>(i - 1)];
    visit([&](std::size_t at) {
        readVoxelCurve(state.CMTBUFF, s, at, curve);
        const CurveLevels l = levels(curve, tdur);
        // Stricter than the mirror of the reference test: with mean 1.0 and deviation 0.05 a voxel
        // is leaky below 0.90, and one between 0.90 and 0.95 is neither leaky nor part of the
        // reference.
        if (!(l.late < l.baseline.mean - static_cast<float>(2.0f * l.baseline.deviation))) return;
        const float pmean = baselineMean(at);
        const int16_t s0 = signal(at, 0);
        // Written before the fit, so a voxel whose fit faults comes out flat at its frame-0 signal
        // and not at 0.
        for (int32_t t = 0; t < T; ++t) work[at + static_cast<std::size_t>(t) * stride] = s0;
        for (int32_t i = 1; i <= T; ++i) YV[i] = curve[static_cast<std::size_t>(i - 1)];
        DIMVECTOR(B, 3);
        DIMMATRIX(V, 3, 3);
        // A fit that faults leaves this voxel uncorrected instead of ending the run.
        try {
            LOGIFIT(XV, YV, 1, T, false, false, 1000, 1e-4, B, V);
            FaultCheck check("LOGIFIT_FUNC");
            for (int32_t i = 1; i <= T; ++i) ycalc[i] = LOGIFIT_FUNC(XV[i], B);
            check.Finish();
        } catch (const ArithmeticFault&) {
            return;
        }
        const int32_t peak = DecSortIndex(curve)[0];
        // A late frame is corrected where the measured relative value lies further below the
        // baseline mean than the reference fit predicts: the signal lost to leakage.
        for (int32_t t = peak + 1; t < T; ++t) {
            const float v = curve[static_cast<std::size_t>(t)];
            // The baseline mean stands on both sides, so the test amounts to v < fit: with mean
            // 1.0, v = 0.7 and a fit of 0.8, 0.3 > 0.2 and the frame is corrected.
            if (!(l.baseline.mean - v > l.baseline.mean - static_cast<float>(ycalc[t + 1]))) continue;
            // With s0 = 100, v = 0.7 and a baseline mean of 100, e^−0.7 × 100 = 49.66 rounds to 50
            // and the frame becomes 150. The sum is formed in double and clamped before the cast,
            // because it may exceed the 16-bit range.
            const double corrected = s0 + std::nearbyint(std::exp(-static_cast<double>(v)) * pmean);
            work[at + static_cast<std::size_t>(t) * stride] = static_cast<int16_t>(
                std::clamp(corrected, double(std::numeric_limits<int16_t>::min()), double(std::numeric_limits<int16_t>::max())));
        }
    });
    state.PERMBUFF.assign(work.begin(), work.end());
    state.writeLine("Done");
}

}  // namespace qv
