/*
 * Converts each selected voxel's samples into a concentration curve, by subtraction or by
 * logarithm, and fits it over a window of frames. The settings choose the path once for the whole
 * slab. Rows are shared out among threads, each block working in its own buffers and writing only
 * its own voxels' results.
 */
#include "workers/TireloFit.h"

#include <cmath>

#include "perfusion/VoxelCurves.h"
#include "workers/WorkerError.h"

namespace qv {

TireloSettings tireloSettings(const WorkerArguments& args) {
    TireloSettings s;
    s.CTSTATE = args.MODALITY == "CT";
    // The sign makes a signal drop positive for "T2". With "CT" the factor is set too, but fitSlab
    // does not use it.
    s.FMODAL = args.MODALITY == "T2" ? -1 : 1;
    s.PERFOFFSET = args.PERFOFFSET;
    s.LOWDISPTHR = args.LOWDISPTHR;
    s.HIGHDISPTHR = args.HIGHDISPTHR;
    return s;
}

// With a baseline of 2, a factor of -1 and samples 100, 100, 50, S0 is 100 and the last value is
// -ln(0.5), about 0.69. The curve must not be longer than the samples, because its length drives
// the loop.
void logConcentrationCurve(std::span<const int16_t> samples, int32_t baseline, int32_t factor, std::span<float> curve) {
    const int32_t T = static_cast<int32_t>(samples.size());
    if (baseline < 1 || baseline > T) {
        throw WorkerError("The baseline of " + std::to_string(baseline) + " frames does not fit a curve of " +
                          std::to_string(T) + " frames");
    }
    float sum = 0.0f;
    for (int32_t t = 0; t < baseline; ++t) sum += static_cast<float>(samples[static_cast<std::size_t>(t)]);
    const float s0 = sum / static_cast<float>(baseline);
    for (std::size_t t = 0; t < curve.size(); ++t) {
        curve[t] = 0.0f;
        // A baseline at or below 0 has no logarithm of the quotient: the curve stays 0.
        if (s0 <= 0.0f || samples[t] <= 0) continue;
        const float quotient = static_cast<float>(samples[t]) / s0;
        curve[t] = static_cast<float>(static_cast<long double>(factor) * std::log(static_cast<long double>(quotient)));
    }
}

// The window is passed on as given. The fit is computed in full before writeFittedModel decides
// whether the curve is replaced.
bool fitLogCurve(std::span<float> curve, int32_t battime, int32_t returntime) {
    const FitWindow window{battime, returntime};
    return writeFittedModel(curve, window, fitGammaVariate(curve, window)) == CurveFit::Fitted;
}

std::vector<float> fitSlab(const SlabShape& shape, std::span<const int16_t> samples, std::span<const float> ttp,
                           const TireloSettings& settings, const ProcessorShare& share) {
    std::vector<float> result(shape.values(), 0.0f);
    forEachSlabRow(shape, share, [&](std::size_t first, std::size_t end) {
        std::vector<int16_t> signal(static_cast<std::size_t>(shape.T));
        std::vector<float> curve(static_cast<std::size_t>(shape.T));
        for (std::size_t v = first; v < end; ++v) {
            gatherCurve<int16_t, int16_t>(shape, samples, v, signal);
            // Selection looks at the first sample alone, while the log formula divides by the mean
            // of the whole baseline.
            const int16_t s0 = signal[0];
            if (!(settings.LOWDISPTHR < s0 && s0 < settings.HIGHDISPTHR)) continue;
            if (settings.CTSTATE) {
                // The difference is taken in int, so two int16_t samples cannot overflow it; the
                // first frame becomes 0.
                for (std::size_t t = 0; t < curve.size(); ++t) curve[t] = static_cast<float>(signal[t] - s0);
                fitVoxelCurve(curve, ttp[v], settings.PERFOFFSET);
            } else {
                logConcentrationCurve(signal, settings.PERFOFFSET, settings.FMODAL, curve);
                const FitWindow w = gammaFitWindow(curve, ttp[v], settings.PERFOFFSET);
                // The returned flag is not needed: a curve that was not replaced is scattered as
                // the plain log curve.
                fitLogCurve(curve, w.start, w.end);
            }
            scatterCurve(shape, curve, v, result);
        }
    });
    return result;
}

}  // namespace qv
