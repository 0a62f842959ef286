// The voxel loops of stripping on a 512 x 512 x 600 slot (the head phantom twice): "Undo
// Stripping" (DATA from BCKDATA), the octant of a cursor at (0, 0, 0), which is the whole
// volume, and keep inside with the default box, which rewrites every voxel. Goal, checked at the
// end of the run: each under 300 ms, that is at least 500 million voxels a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "bench/HeadPhantom.h"
#include "bench/TimingReporter.h"
#include "viewer/core/state/VolumeStripping.h"

namespace {

constexpr int32_t kX = qv::bench::kPhantomX, kY = qv::bench::kPhantomY, kZ = 2 * qv::bench::kPhantomZ;
constexpr double kVoxels = static_cast<double>(kX) * kY * kZ;

qv::VolumeData& slot() {
    static qv::VolumeData v = [] {
        qv::VolumeData s;
        s.XDIM = kX;
        s.YDIM = kY;
        s.ZDIM = kZ;
        s.TDIM = 1;
        std::vector<int16_t> voxels = qv::bench::headPhantom();
        voxels.reserve(voxels.size() * 2);
        std::copy_n(voxels.begin(), voxels.size(), std::back_inserter(voxels));
        s.DATA.adopt(std::move(voxels), kZ, kY, kX);
        s.BCKDATA = s.DATA.deepCopy();
        s.LOADEDSTATE = true;
        return s;
    }();
    return v;
}

void report(benchmark::State& state) {
    state.counters["voxels/s"] = benchmark::Counter(kVoxels, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_UndoStripping(benchmark::State& state) {
    qv::VolumeData& v = slot();
    for (auto _ : state) {
        qv::restoreFromBackup(v);
        benchmark::DoNotOptimize(v.DATA.data());
    }
    report(state);
}

void BM_OctantStripping(benchmark::State& state) {
    qv::VolumeData& v = slot();
    v.VOLLOC = {0, 0, 0};
    for (auto _ : state) {
        qv::stripOctant(v, qv::Octant::PosteroLeft);
        benchmark::DoNotOptimize(v.DATA.data());
    }
    report(state);
}

void BM_KeepInside(benchmark::State& state) {
    qv::VolumeData& v = slot();
    for (auto _ : state) {
        qv::keepBoxPart(v, {1, 99, 1, 99, 1, 99}, qv::BoxPart::Inside);
        benchmark::DoNotOptimize(v.DATA.data());
    }
    report(state);
}

BENCHMARK(BM_UndoStripping)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_OctantStripping)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_KeepInside)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qv::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    for (const char* name : {"BM_UndoStripping", "BM_OctantStripping", "BM_KeepInside"}) {
        if (reporter.milliseconds.count(name) == 0) continue;
        const double ms = reporter.milliseconds[name];
        std::printf("%-20s %7.1f ms, %6.0f million voxels/s (goal < 300 ms) %s\n", name, ms, kVoxels / ms / 1e3,
                    ms < 300 ? "met" : "MISSED");
    }
    return 0;
}
