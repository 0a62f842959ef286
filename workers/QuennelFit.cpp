/*
 * Turns each selected voxel's samples into a log curve and overwrites it with a fitted gamma
 * variate. The slab function gathers, converts, fits and scatters one voxel at a time through a
 * single fit object. That object carries its parameters from voxel to voxel, so results depend on
 * the voxel order and the loop cannot simply be split among threads.
 */
#include "workers/QuennelFit.h"

#include <cmath>

#include "common/NumberConversion.h"
#include "numerics/ArithmeticFault.h"
#include "numerics/GammaFit.h"
#include "numerics/NonlinearFit.h"
#include "perfusion/VoxelCurves.h"
#include "workers/TireloFit.h"
#include "workers/WorkerError.h"

namespace qv {

QuennelSettings quennelSettings(const WorkerArguments& args) {
    // The MODALITY argument carries a number here, whereas tireloSettings compares it with names.
    const std::optional<int32_t> factor = parseInt32(args.MODALITY);
    if (!factor) throw WorkerError("Argument 9 (the factor) \"" + args.MODALITY + "\" is not a whole number");
    QuennelSettings s;
    s.FMODAL = *factor;
    s.PERFOFFSET = args.PERFOFFSET;
    s.LOWDISPTHR = args.LOWDISPTHR;
    s.HIGHDISPTHR = args.HIGHDISPTHR;
    return s;
}

QuennelFit::QuennelFit() {
    DIMVECTOR(B_, 4);
    DIMMATRIX(V_, 4, 4);
}

void QuennelFit::fitCurve(std::span<float> curve, float ttp, int32_t baseline) {
    const int32_t T = static_cast<int32_t>(curve.size());
    SETOPTALGO(NL_SIMP);
    SETMAXPARAM(4);
    for (uint8_t i = 1; i <= 4; ++i) SETPARAMBOUNDS(i, 0, 1000);
    DIMVECTOR(X_, T);
    DIMVECTOR(Y_, T);
    int32_t PTTOT = 0;
    for (int32_t i = 1; i <= T; ++i) {
        // The vectors count from 1 but time counts from 0: element 1 holds time 0.
        X_[i] = i - 1;
        Y_[i] = curve[static_cast<std::size_t>(i - 1)];
        if (Y_[i] != 0.0) ++PTTOT;
    }
    const FitWindow w = gammaFitWindow(curve, ttp, baseline);
    const int32_t CMTINIT = w.start, CMTRETURN = w.end;
    // With T = 40, a window of 5 to 20 is fitted, while one ending at 40 is not. Returning here
    // leaves both the curve and B_ unchanged.
    if (!(0 < CMTINIT && CMTINIT < T && 0 < CMTRETURN && CMTRETURN < T && CMTINIT < CMTRETURN && PTTOT > 0)) return;
    try {
        // B_ is both the starting point and the result. A fault thrown here leaves the curve
        // untouched, since no frame has been written yet.
        GAMMAFIT(X_, Y_, CMTINIT, CMTRETURN, 1000, 1e-4, B_, V_);
        for (int32_t t = 0; t < T; ++t) {
            FaultCheck check("GAMMAFIT_FUNC");
            const float value = static_cast<float>(GAMMAFIT_FUNC(X_[t + 1], B_));
            check.Finish();
            // Too large for single precision: the frames from here on keep the log curve.
            if (!std::isfinite(value)) return;
            curve[static_cast<std::size_t>(t)] = value;
        }
    } catch (const ArithmeticFault&) {
    }
}

std::vector<float> quennelSlab(const SlabShape& shape, std::span<const int16_t> samples, std::span<const float> ttp,
                               const QuennelSettings& settings) {
    std::vector<float> result(shape.values(), 0.0f);
    std::vector<int16_t> signal(static_cast<std::size_t>(shape.T));
    std::vector<float> curve(static_cast<std::size_t>(shape.T));
    QuennelFit fit;
    for (std::size_t v = 0; v < shape.voxels(); ++v) {
        gatherCurve<int16_t, int16_t>(shape, samples, v, signal);
        const int16_t s0 = signal[0];
        // Both limits are exclusive. A skipped voxel keeps the zeros that result was filled with
        // and does not alter the fit's parameters.
        if (!(settings.LOWDISPTHR < s0 && s0 < settings.HIGHDISPTHR)) continue;
        logConcentrationCurve(signal, settings.PERFOFFSET, settings.FMODAL, curve);
        fit.fitCurve(curve, ttp[v], settings.PERFOFFSET);
        scatterCurve(shape, curve, v, result);
    }
    return result;
}

}  // namespace qv
