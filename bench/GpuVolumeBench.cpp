// The GPU volume of one viewport on a 512 x 512 x 300 series, on all processors: the windowing
// (SETDISPLAYMINMAX, with a fresh RGBA volume each time, as after every upload), the same in
// fast display, and the whole rebuild (LOADMEM), beside a plain threaded 16-bit-to-RGBA table
// lookup over the same voxels into a buffer made beforehand. Goals, checked at the end of the
// run: the windowing at most 2 x the lookup, its fast-display form at most a fifth of it, the
// rebuild at most 4 x the lookup. The volume's console lines go to /dev/null; the report is
// written to standard error.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "bench/HeadPhantom.h"
#include "bench/TimingReporter.h"
#include "viewer/ViewerGpuVolumes.h"

namespace {

constexpr int32_t kX = qv::bench::kPhantomX, kY = qv::bench::kPhantomY, kZ = qv::bench::kPhantomZ;

int processors() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

struct Viewer {
    qv::ViewerState state;
    std::unique_ptr<qv::gpu::ViewerGpuVolumes> gpu;

    Viewer() {
        qv::VolumeData& slot = state.VISUALVOL[0];
        slot.XDIM = kX;
        slot.YDIM = kY;
        slot.ZDIM = kZ;
        slot.TDIM = 1;
        slot.XMM = slot.YMM = 0.45f;
        slot.ZMM = 0.625f;
        slot.DATA.adopt(qv::bench::headPhantom(), kZ, kY, kX);
        slot.LOADEDSTATE = true;
        state.NBCPU = processors();
        state.VPLut[0] = "Hot Metal";
        state.VPOpac[0] = 200;
        gpu = std::make_unique<qv::gpu::ViewerGpuVolumes>(state);
    }
};

Viewer& viewer() {
    static Viewer v;  // one series for the whole run
    return v;
}

void BM_PlainLookup(benchmark::State& state) {
    const qv::VolumeData& slot = viewer().state.VISUALVOL[0];
    const int16_t* voxels = slot.DATA.data();
    const size_t n = slot.DATA.size();
    std::vector<qv::TRGBA> table(65536), out(n);
    for (size_t i = 0; i < table.size(); ++i) table[i] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i * 3), uint8_t(i >> 4)};
    const int threads = processors();
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (int k = 0; k < threads; ++k)
            workers.emplace_back([&, k] {
                const size_t first = n * k / threads, last = n * (k + 1) / threads;
                for (size_t i = first; i < last; ++i) out[i] = table[static_cast<uint16_t>(voxels[i])];
            });
        for (auto& w : workers) w.join();
        benchmark::DoNotOptimize(out.data());
    }
}

void windowing(benchmark::State& state, bool fastDisplay) {
    Viewer& v = viewer();
    v.state.DSPFASTSTATE = fastDisplay;
    qv::gpu::TNIfTI& volume = (*v.gpu)[0];
    v.gpu->LOADMEM(0);
    volume.GPULOADDONE();
    float low = -200;
    for (auto _ : state) {
        v.gpu->SETDISPLAYMINMAX(low, low + 600, 0);
        state.PauseTiming();
        volume.GPULOADDONE();  // the renderer's upload releases it
        low = low < 200 ? low + 10 : -200;
        state.ResumeTiming();
    }
    v.state.DSPFASTSTATE = false;
}

void BM_SetDisplayMinMax(benchmark::State& state) { windowing(state, false); }
void BM_SetDisplayMinMaxFastDisplay(benchmark::State& state) { windowing(state, true); }

// A rebuild of the viewport's volume at the size it already has, as after stripping or a change
// of time frame.
void BM_LoadMem(benchmark::State& state) {
    qv::gpu::ViewerGpuVolumes& volumes = *viewer().gpu;
    qv::gpu::TNIfTI& volume = volumes[0];
    volumes.LOADMEM(0);
    for (auto _ : state) {
        volumes.LOADMEM(0);
        state.PauseTiming();
        volume.GPULOADDONE();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_PlainLookup)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SetDisplayMinMax)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SetDisplayMinMaxFastDisplay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoadMem)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);


}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);
    qv::bench::TimingReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto& ms = reporter.milliseconds;
    if (ms.count("BM_PlainLookup") == 0) return 0;
    const double lookup = ms["BM_PlainLookup"];
    // The ratio of two benchmarks' times against its goal, when both ran.
    auto goal = [&](const char* what, const char* name, const char* base, double limit) {
        if (ms.count(name) == 0 || ms.count(base) == 0) return;
        const double value = ms[name] / ms[base];
        std::fprintf(stderr, "%-46s %6.2f (goal <= %.2f) %s\n", what, value, limit, value <= limit ? "met" : "MISSED");
    };
    std::fprintf(stderr, "\non %d processors, lookup %.1f ms:\n", processors(), lookup);
    goal("windowing / lookup", "BM_SetDisplayMinMax", "BM_PlainLookup", 2.0);
    goal("fast-display windowing / full windowing", "BM_SetDisplayMinMaxFastDisplay", "BM_SetDisplayMinMax", 0.2);
    goal("rebuild / lookup", "BM_LoadMem", "BM_PlainLookup", 4.0);
    return 0;
}
