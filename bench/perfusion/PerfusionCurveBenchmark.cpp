// The per-voxel stages of the perfusion maps on one core: the gamma-variate fit of a
// concentration curve and its deconvolution, 40 frames each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "perfusion/CurveDeconvolution.h"
#include "perfusion/VoxelCurves.h"

namespace {

// Times two per-voxel steps on synthetic curves, one curve per iteration. Both benchmarks draw
// their input from the same seeded generator before timing starts, then cycle through 256 curves.
// Each iteration works on a fresh copy, so the copying counts in the reported rate.
constexpr int32_t kFrames = 40;

// Tissue-like curves: gamma variates of varying delay and width, with noise of a few HU.
std::vector<std::vector<float>> curves(int count) {
    // The fixed seed gives the same curves on every call, so the fit and the deconvolution see the
    // same 256.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> delay(5.0, 9.0), width(1.2, 2.5), noise(-2.0, 2.0);
    std::vector<std::vector<float>> out;
    for (int i = 0; i < count; ++i) {
        std::vector<float> c(kFrames, 0.0f);
        const double t0 = delay(rng), beta = width(rng);
        for (int32_t t = 0; t < kFrames; ++t) {
            const double u = t - t0;
            // Peaks 5 * beta frames after t0: beta 2 gives 0.05 * 10^5 * e^-5, about 34, and the
            // drawn widths span roughly 3 to 103.
            const double v = u > 0 ? 0.05 * std::pow(u, 5.0) * std::exp(-u / beta) : 0.0;
            c[static_cast<std::size_t>(t)] = static_cast<float>(std::nearbyint(v + noise(rng)));
        }
        out.push_back(std::move(c));
    }
    return out;
}

void BM_CurveFit(benchmark::State& state) {
    const auto input = curves(256);
    std::size_t i = 0;
    for (auto _ : state) {
        std::vector<float> c = input[i++ % input.size()];
        float ttp = 0;
        for (int32_t t = 1; t < kFrames; ++t) {
            // The strict comparison keeps the earliest frame when rounded values tie.
            if (c[static_cast<std::size_t>(t)] > c[static_cast<std::size_t>(ttp)]) ttp = static_cast<float>(t);
        }
        benchmark::DoNotOptimize(qv::fitVoxelCurve(c, ttp, 4));
    }
    state.counters["voxels_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CurveFit);

void BM_Deconvolution(benchmark::State& state) {
    // The extra curve, scaled by 8, serves as the arterial input and is removed from the tissue
    // set.
    auto input = curves(257);
    std::vector<float> aif = input.back();
    for (float& v : aif) v *= 8.0f;
    input.pop_back();
    // Computed once outside the loop, so its cost stays out of the rate.
    const qv::ArterialSpectrum spectrum = qv::arterialSpectrum(aif);
    std::size_t i = 0;
    for (auto _ : state) {
        std::vector<float> c = input[i++ % input.size()];
        benchmark::DoNotOptimize(qv::deconvolveCurve(c, spectrum, 6.0f));
    }
    state.counters["voxels_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Deconvolution);

}  // namespace

BENCHMARK_MAIN();
