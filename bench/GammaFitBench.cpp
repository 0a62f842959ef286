// The per-voxel gamma-variate fit: fits per second on one core at the perfusion program's
// settings (simplex, 1000 iterations, tolerance 1e-4, bounds 0..1000; goal for clean curves:
// 20 000 a second on an idle machine), the share of fits that end at the iteration limit, and
// the cost of one objective evaluation against a plain loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <vector>

#include "numerics/ArithmeticFault.h"
#include "numerics/GammaFit.h"
#include "numerics/NonlinearFit.h"
#include "support/GammaCurves.h"

namespace {

constexpr int kFrames = 40;
constexpr int kCurves = 512;

struct Voxel {
    qv::TVector x, y;
    int32_t lb = 1, ub = kFrames;
};

// Frames 0..T-1 in elements 1..T; the window runs from one frame before the arrival (7.5 % of
// the peak) to one frame before the return below 33 %, as the callers choose it.
std::vector<Voxel> MakeVoxels(double noiseFrom, double noiseTo) {
    std::vector<Voxel> voxels;
    for (int i = 0; i < kCurves; ++i) {
        const double noise = noiseFrom + (noiseTo - noiseFrom) * i / (kCurves - 1);
        const auto curve = qv::test::MakeGammaCurve(99, i, kFrames, noise);
        Voxel v;
        qv::DIMVECTOR(v.x, kFrames);
        qv::DIMVECTOR(v.y, kFrames);
        for (int t = 0; t < kFrames; ++t) {
            v.x[t + 1] = t;
            v.y[t + 1] = curve.y[static_cast<std::size_t>(t)];
        }
        const auto& y = curve.y;
        const int ttp = static_cast<int>(std::max_element(y.begin(), y.end()) - y.begin());
        const double peak = y[static_cast<std::size_t>(ttp)];
        int arrival = 1;
        while (arrival <= ttp && y[static_cast<std::size_t>(arrival)] < 0.075 * peak) ++arrival;
        int ret = ttp;
        while (ret < kFrames && y[static_cast<std::size_t>(ret)] > 0.33 * peak) ++ret;
        v.lb = arrival;
        v.ub = std::min(ret, kFrames);
        voxels.push_back(v);
    }
    return voxels;
}

void PerVoxelSettings() {
    qv::SETOPTALGO(qv::NL_SIMP);
    qv::SETMAXPARAM(4);
    for (uint8_t i = 1; i <= 4; ++i) qv::SETPARAMBOUNDS(i, 0, 1000);
}

void FitVoxels(benchmark::State& state, const std::vector<Voxel>& voxels) {
    PerVoxelSettings();
    qv::TVector b;
    qv::TMatrix v;
    qv::DIMVECTOR(b, 4);
    qv::DIMMATRIX(v, 4, 4);
    std::size_t next = 0;
    int64_t fits = 0, atLimit = 0, faults = 0, failed = 0;
    for (auto _ : state) {
        const Voxel& voxel = voxels[next];
        next = (next + 1) % voxels.size();
        b.Fill(0.0);
        try {
            qv::GAMMAFIT(voxel.x, voxel.y, voxel.lb, voxel.ub, 1000, 1e-4, b, v);
            const int32_t code = qv::MATHERR();
            if (code == qv::OPTNONCONV) ++atLimit;
            else if (code != 0) ++failed;
        } catch (const qv::ArithmeticFault&) {
            ++faults;
        }
        ++fits;
        benchmark::DoNotOptimize(b.data());
    }
    state.SetItemsProcessed(fits);
    state.counters["at_limit_%"] = 100.0 * static_cast<double>(atLimit) / static_cast<double>(fits);
    state.counters["other_code_%"] = 100.0 * static_cast<double>(failed) / static_cast<double>(fits);
    state.counters["faults_%"] = 100.0 * static_cast<double>(faults) / static_cast<double>(fits);
}

void BM_GammaFitClean(benchmark::State& state) {
    static const auto voxels = MakeVoxels(0.0, 0.0);
    FitVoxels(state, voxels);
}

void BM_GammaFitNoisy(benchmark::State& state) {
    static const auto voxels = MakeVoxels(0.05, 0.20);
    FitVoxels(state, voxels);
}

// One objective evaluation of the driver over a full 40-frame curve, through the batch model
// as the fits evaluate it (goal: at most 0.4 times the plain loop below) ...
void ObjectiveEvaluation(benchmark::State& state, qv::TRegBatch batch) {
    static const auto voxels = MakeVoxels(0.1, 0.1);
    const Voxel& voxel = voxels[3];
    PerVoxelSettings();
    qv::SETGLOBALVAR(qv::OLS, qv::GAMMAFIT_FUNC, qv::GAMMAFIT_DERIV, voxel.x, voxel.y, qv::TVector(), 1, kFrames,
                     1, 4, batch);
    qv::TVector b;
    qv::DIMVECTOR(b, 4);
    const auto truth = qv::test::MakeGammaCurve(99, 3, kFrames, 0.1);
    for (int i = 1; i <= 4; ++i) b[i] = truth.b[i];
    // A fault flag left by the benchmark library between runs would send every evaluation to
    // the point-wise model; a fit clears the flags when it starts.
    std::feclearexcept(qv::kFaultFlags);
    for (auto _ : state) {
        b[1] = b[1] + 1e-12;  // a new point each time, as in a fit
        benchmark::DoNotOptimize(qv::OLS_OBJFUNC(b));
    }
}

void BM_ObjectiveEvaluation(benchmark::State& state) { ObjectiveEvaluation(state, qv::GAMMAFIT_FUNCS); }

// ... point by point, as before the batch model ...
void BM_ObjectiveEvaluationPointwise(benchmark::State& state) { ObjectiveEvaluation(state, nullptr); }

// ... against a plain loop computing the same sum with the same model.
void BM_PlainSumOfSquares(benchmark::State& state) {
    static const auto voxels = MakeVoxels(0.1, 0.1);
    const Voxel& voxel = voxels[3];
    const auto truth = qv::test::MakeGammaCurve(99, 3, kFrames, 0.1);
    double b[5] = {0, truth.b[1], truth.b[2], truth.b[3], truth.b[4]};
    const double* x = voxel.x.data();
    const double* y = voxel.y.data();
    for (auto _ : state) {
        b[1] = b[1] + 1e-12;
        benchmark::DoNotOptimize(b);
        double sum = 0.0;
        for (int k = 1; k <= kFrames; ++k) {
            double f = 0.0;
            if (x[k] > b[2]) {
                const double z = x[k] - b[2];
                const double w = b[3] * std::log(z) - z / b[4];
                if (w > qv::MINLOG) f = b[1] * std::exp(w);
            }
            const double r = y[k] - f;
            sum += r * r;
        }
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

BENCHMARK(BM_GammaFitClean);
BENCHMARK(BM_GammaFitNoisy);
BENCHMARK(BM_ObjectiveEvaluation);
BENCHMARK(BM_ObjectiveEvaluationPointwise);
BENCHMARK(BM_PlainSumOfSquares);
BENCHMARK_MAIN();
