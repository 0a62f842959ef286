// How closely the maps follow the truth on three brain-like phantoms: the one of the tests
// (argument 0); the same made harder (argument 1): 10 HU of noise on every voxel and frame, and
// every tissue tile lagging the artery by one frame (1 s) more than its design; and tissue as
// indicator dilution models it (argument 2): the arterial curve convolved with exponential
// residue functions of known flow and mean transit time, every tissue lagging the artery by
// 1 s, 10 HU of noise. Pearson r against the truth of CBV, CBF and MTT over the nine tiles, of
// the tile medians and of the single voxels of the tile interiors (goal: at least 0.95 each),
// the maps computed in this process on one processor.
//
// After the run, a table per tile follows each stage against its truth (medians over the tile
// interior): the noise-free curve's peak and the noise left on the curves after preprocessing
// (HU), the fitted curve's sum over the noise-free curve's (what CBV reads) and its RMS
// difference from it as a share of the peak, then the area over peak of the deconvolved curve
// (what MTT reads) from ever more of the program's own stages: the noise-free curve by the
// design's artery (t/a), by that artery from the first frame of the program's arterial input on
// (t/a-cut), by the program's arterial input (t/aif); the noise-free curve fitted as the program
// fits it (tfit/aif); the program's fitted curves (f/aif, the map); and those fits restarted
// until they reach their minimum (fmin/aif). A line gives each column's r against the true MTT.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <sstream>
#include <vector>

#include "numerics/Correlation.h"
#include "numerics/GammaFit.h"
#include "perfusion/VoxelCurves.h"
#include "perfusion/ArterialInput.h"
#include "perfusion/ConcentrationCurves.h"
#include "perfusion/CurveBuffer.h"
#include "perfusion/CurveDeconvolution.h"
#include "perfusion/Deconvolution.h"
#include "perfusion/PerfusionMaps.h"
#include "perfusion/PipelineDriver.h"
#include "perfusion/TimingMaps.h"
#include "support/PerfusionPhantom.h"

namespace {

double Pearson(const std::vector<double>& a, const std::vector<double>& b) {
    qv::TVector x, y;
    const auto n = static_cast<int32_t>(a.size());
    qv::DIMVECTOR(x, n);
    qv::DIMVECTOR(y, n);
    for (int32_t k = 1; k <= n; ++k) {
        x[k] = a[static_cast<std::size_t>(k - 1)];
        y[k] = b[static_cast<std::size_t>(k - 1)];
    }
    return qv::CORREL(x, y, 1, n);
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double areaOverPeak(const std::vector<float>& curve) {
    const float peak = *std::max_element(curve.begin(), curve.end());
    return peak > 0 ? std::accumulate(curve.begin(), curve.end(), 0.0) / peak : 0.0;
}

// The area over peak of the deconvolution of `curve` by `arterial`, placed at `bat`.
double deconvolvedAreaOverPeak(std::vector<float> curve, const qv::ArterialSpectrum& arterial, float bat) {
    return qv::deconvolveCurve(curve, arterial, bat) ? areaOverPeak(curve) : 0.0;
}

// The curve fitted as the program does, then the fit restarted from its result until the sum
// of squares no longer falls: the fit at its minimum.
void fitToMinimum(std::vector<float>& curve, float ttp, int32_t baseline) {
    const qv::FitWindow w = qv::gammaFitWindow(curve, ttp, baseline);
    qv::GammaFitResult fit = qv::fitGammaVariate(curve, w);
    if (fit.end == qv::FitEnd::Failed) return;
    const auto T = static_cast<int32_t>(curve.size());
    qv::TVector X, Y, B;
    qv::TMatrix V;
    qv::DIMVECTOR(X, T);
    qv::DIMVECTOR(Y, T);
    for (int32_t i = 1; i <= T; ++i) {
        X[i] = i - 1;
        Y[i] = curve[static_cast<std::size_t>(i - 1)];
    }
    qv::DIMVECTOR(B, 4);
    qv::DIMMATRIX(V, 4, 4);
    const auto ssq = [&] {
        double q = 0;
        for (int32_t i = std::max(w.start, 1); i <= std::min(w.end, T); ++i) {
            const double d = qv::GAMMAFIT_FUNC(X[i], B) - Y[i];
            q += d * d;
        }
        return q;
    };
    for (int32_t i = 0; i < 4; ++i) B[i + 1] = fit.B[static_cast<std::size_t>(i)];
    double last = ssq();
    for (int restart = 0; restart < 50; ++restart) {
        qv::GAMMAFIT(X, Y, w.start, w.end, 1000, 1e-4, B, V);
        const double now = ssq();
        if (!(now < last * (1 - 1e-6))) break;
        last = now;
        for (int32_t i = 0; i < 4; ++i) fit.B[static_cast<std::size_t>(i)] = B[i + 1];
    }
    qv::writeBackFit(curve, w, fit);
}

qv::test::PhantomConfig variant(int64_t which) {
    qv::test::PhantomConfig c = qv::test::PhantomConfig::realistic();
    if (which == 2) return qv::test::PhantomConfig::residueTissue();
    if (which == 1) {
        c.gaussianNoiseHu = 10.0;
        for (std::size_t i = 1; i < c.blocks.size(); ++i)
            if (!c.blocks[i].artery) c.blocks[i].delay += 1.0;
    }
    return c;
}

void BM_BrainLikePhantom(benchmark::State& state) {
    const qv::test::PhantomConfig c = variant(state.range(0));
    qv::test::TempFolder dir;
    const qv::test::Phantom phantom = qv::test::writePhantom(c, dir.path());
    std::ostringstream out;
    const qv::HemoraState prepared = qv::test::preparedPhantom(phantom, out);
    qv::HemoraState s;
    std::vector<float> fitted;
    for (auto _ : state) {
        s = prepared;
        s.NBCPU = 1;
        // The steps of the pipeline, keeping the fitted curves for the stage table.
        qv::COMPUTETTP(s, 4);
        qv::COMPUTEBAT(s, 4);
        qv::FINDAIF(s, 4);
        qv::COMPUTETMAX(s, 4);
        qv::COMPUTECMT(s, 4);
        qv::COMPUTECBV(s, 4);
        fitted = s.CMTBUFF;
        qv::FFTDECONV(s, 4);
        qv::COMPUTECBF(s, 4);
        qv::COMPUTEMTT(s, 4);
    }
    const std::vector<float>* maps[3] = {&s.CBVBUFF, &s.CBFBUFF, &s.MTTBUFF};
    const char* names[3] = {"CBV", "CBF", "MTT"};
    std::vector<double> medians[3], medianTruth[3], voxels[3], voxelTruth[3];
    std::vector<double> stages[6];  // the area-over-peak columns of the table
    const qv::VolumeSlot& slot = s.VISUALVOL[4];
    const auto T = static_cast<std::size_t>(slot.TDIM);

    std::vector<float> artery(T, 0.0f);
    for (const qv::test::PhantomBlock& b : c.blocks) {
        if (!b.artery) continue;
        const std::vector<double> e = phantom.enhancement(b);
        std::copy(e.begin(), e.end(), artery.begin());
        break;
    }
    const qv::ArterialSpectrum designArtery = qv::arterialSpectrum(artery);
    const qv::ArterialSpectrum programArtery = qv::arterialSpectrum(s.AIFBUFF);
    // The design's artery from the program's arterial input's first frame on.
    std::vector<float> cutArtery = artery;
    const auto first = static_cast<std::size_t>(
        std::find_if(s.AIFBUFF.begin(), s.AIFBUFF.end(), [](float v) { return v != 0.0f; }) - s.AIFBUFF.begin());
    std::fill(cutArtery.begin(), cutArtery.begin() + static_cast<std::ptrdiff_t>(std::min(first, T)), 0.0f);
    const qv::ArterialSpectrum cutDesignArtery = qv::arterialSpectrum(cutArtery);
    const double aifScale = std::accumulate(s.AIFBUFF.begin(), s.AIFBUFF.end(), 0.0) /
                            std::accumulate(artery.begin(), artery.end(), 0.0);
    std::printf("\nvariant %lld: artery: program's arterial input sum / design's %.3f, area over peak %.2f (design %.2f), "
                "from frame %zu\n",
                static_cast<long long>(state.range(0)), aifScale, areaOverPeak(s.AIFBUFF), areaOverPeak(artery), first);
    std::printf("%4s %7s %7s %7s | %7s %7s %7s | %5s %5s %9s %8s | %7s %7s %7s %8s %7s %8s\n", "tile", "CBV", "CBF", "MTT",
                "CBVmap", "CBFmap", "MTTmap", "peak", "noise", "fitsum/tr", "fitrms", "aop:t/a", "t/a-cut", "t/aif", "tfit/aif", "f/aif", "fmin/aif");


    for (std::size_t i = 1; i < c.blocks.size(); ++i) {
        const qv::test::PhantomBlock& b = c.blocks[i];
        if (b.artery) continue;
        const double volume = 70.51282 * b.k;
        const double transit = phantom.transitTime(b);
        const double truth[3] = {volume, 60.0 * volume / transit, transit};
        std::vector<std::size_t> inside;
        // Half-size voxels whose smoothing neighbourhood lies inside the tile.
        for (int32_t z = 0; z < slot.ZDIM; ++z)
            for (int32_t y = b.y0 / 2 + 3; y < (b.y0 + b.height) / 2 - 3; ++y)
                for (int32_t x = b.x0 / 2 + 3; x < (b.x0 + b.width) / 2 - 3; ++x)
                    inside.push_back((static_cast<std::size_t>(z) * slot.YDIM + y) * slot.XDIM + x);
        double tileMedian[3];
        for (std::size_t m = 0; m < 3; ++m) {
            std::vector<double> values;
            for (std::size_t at : inside) values.push_back((*maps[m])[at]);
            for (double v : values) {
                voxels[m].push_back(v);
                voxelTruth[m].push_back(truth[m]);
            }
            tileMedian[m] = median(values);
            medians[m].push_back(tileMedian[m]);
            medianTruth[m].push_back(truth[m]);
        }

        const std::vector<double> e = phantom.enhancement(b);
        std::vector<float> clean(T);
        for (std::size_t t = 0; t < T; ++t) clean[t] = static_cast<float>(e[t] - e[0]);
        const double cleanSum = std::accumulate(clean.begin(), clean.end(), 0.0);
        const double cleanPeak = *std::max_element(clean.begin(), clean.end());
        std::vector<double> sumRatio, rms, batValues, fitProgram, minimumProgram;
        double noiseSquares = 0.0;
        std::vector<float> curve(T);
        for (std::size_t at : inside) {
            qv::readVoxelCurve(fitted, slot, at, curve);
            sumRatio.push_back(std::accumulate(curve.begin(), curve.end(), 0.0) / cleanSum);
            double sq = 0;
            for (std::size_t t = 0; t < T; ++t) sq += (curve[t] - clean[t]) * (curve[t] - clean[t]);
            rms.push_back(std::sqrt(sq / static_cast<double>(T)) / cleanPeak);
            batValues.push_back(s.BATBUFF[at]);
            fitProgram.push_back(deconvolvedAreaOverPeak(curve, programArtery, s.BATBUFF[at]));
            qv::concentrationCurve(&s.DCMIMPORTBUFFER[at], static_cast<std::size_t>(slot.volumeVoxels()), curve);
            for (std::size_t t = 0; t < T; ++t) noiseSquares += (curve[t] - clean[t]) * (curve[t] - clean[t]);
            fitToMinimum(curve, s.TTPBUFF[at], s.PERFOFFSET);
            minimumProgram.push_back(deconvolvedAreaOverPeak(curve, programArtery, s.BATBUFF[at]));
        }
        const auto bat = static_cast<float>(median(batValues));
        std::vector<float> cleanFit = clean;
        qv::fitVoxelCurve(cleanFit, static_cast<float>(std::max_element(clean.begin(), clean.end()) - clean.begin()), s.PERFOFFSET);
        stages[0].push_back(deconvolvedAreaOverPeak(clean, designArtery, bat));
        stages[1].push_back(deconvolvedAreaOverPeak(clean, cutDesignArtery, bat));
        stages[2].push_back(deconvolvedAreaOverPeak(clean, programArtery, bat));
        stages[3].push_back(deconvolvedAreaOverPeak(cleanFit, programArtery, bat));
        stages[4].push_back(median(fitProgram));
        stages[5].push_back(median(minimumProgram));
        const double noise = std::sqrt(noiseSquares / static_cast<double>(inside.size() * T));
        std::printf("%4zu %7.2f %7.2f %7.2f | %7.2f %7.2f %7.2f | %5.1f %5.1f %9.3f %8.3f | %7.2f %7.2f %7.2f %8.2f %7.2f %8.2f  BAT %.0f\n", i,
                    truth[0], truth[1], truth[2], tileMedian[0], tileMedian[1], tileMedian[2], cleanPeak, noise, median(sumRatio),
                    median(rms), stages[0].back(), stages[1].back(), stages[2].back(), stages[3].back(), stages[4].back(),
                    stages[5].back(), bat);
    }
    const char* stageNames[6] = {"t/a", "t/a-cut", "t/aif", "tfit/aif", "f/aif", "fmin/aif"};
    std::printf("MTT r against the truth per column:");
    for (std::size_t k = 0; k < 6; ++k) std::printf(" %s %.4f", stageNames[k], Pearson(stages[k], medianTruth[2]));
    std::printf("\n");
    for (std::size_t m = 0; m < 3; ++m) {
        state.counters[std::string(names[m]) + "_r_medians"] = Pearson(medians[m], medianTruth[m]);
        state.counters[std::string(names[m]) + "_r_voxels"] = Pearson(voxels[m], voxelTruth[m]);
    }
}

}  // namespace

BENCHMARK(BM_BrainLikePhantom)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
