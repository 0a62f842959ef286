// Loading and preprocessing a 512 x 512 x 20 x 40 CT-perfusion series as the program does, and
// the peak memory of that against the series' size (goals: at most 3 s, and at most 2.5 times);
// then the arterial search on the preprocessed series, one pass over the volume per stage.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "perfusion/ArterialInput.h"
#include "perfusion/BrainExtractionStep.h"
#include "perfusion/PipelineDriver.h"
#include "perfusion/Preprocessing.h"
#include "perfusion/SeriesLoader.h"
#include "perfusion/SeriesOrdering.h"
#include "perfusion/TimingMaps.h"
#include "support/PerfusionPhantom.h"

namespace {

qv::test::PhantomConfig fullSize() {
    qv::test::PhantomConfig c = qv::test::PhantomConfig::standard();
    c.X = 512;
    c.Y = 512;
    c.Z = 20;
    c.T = 40;
    for (auto& b : c.blocks) {  // the standard layout, spread over the larger grid
        b.x0 *= 2;
        b.y0 *= 3;
        b.width *= 2;
        b.height *= 2;
    }
    return c;
}

// The series is written by a child process, so that its in-memory copy does not count in
// this process's peak.
const qv::test::Phantom& series() {
    static qv::test::TempFolder dir;
    static qv::test::Phantom phantom = [] {
        const pid_t child = fork();
        if (child == 0) {
            qv::test::writePhantom(fullSize(), dir.path());
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        qv::test::Phantom p;
        p.config = fullSize();
        p.appFolder = dir.path() / "app";
        p.indexFile = dir.path() / "series" / "index.ind";
        return p;
    }();
    return phantom;
}

// The state of a run on the series up to its file list in slice order.
void listSeries(qv::HemoraState& state, std::ostringstream& out, const qv::test::Phantom& p) {
    state.out = &out;
    state.APPFOLDERPATH = p.appFolder.string() + "/";
    state.SERFILELST = qv::readFileList(p.indexFile.string());
    qv::SORTDCMLISTBYPOS(state, state.SERFILELST);
}

void BM_LoadAndPreprocess(benchmark::State& bench) {
    const qv::test::Phantom& p = series();
    for (auto _ : bench) {
        qv::HemoraState state;
        std::ostringstream out;
        listSeries(state, out, p);
        qv::LOADVOLUME(state, 0, state.SERFILELST, true);
        qv::HALFVOLUME(state, 0);
        std::vector<int16_t>().swap(state.VISUALVOL[0].DATA);
        for (int pass = 0; pass < 3; ++pass) qv::SMOOTHVOLUME(state, 4, 3, 1.25f);
        qv::DOPREPROCESS(state, 4);
        benchmark::DoNotOptimize(state.VISUALVOL[4].DATA.data());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double seriesBytes = 512.0 * 512 * 20 * 40 * 2;
    bench.counters["peak_MB"] = usage.ru_maxrss / 1024.0;
    bench.counters["series_MB"] = seriesBytes / (1024.0 * 1024.0);
    bench.counters["peak_over_series"] = usage.ru_maxrss * 1024.0 / seriesBytes;
}
BENCHMARK(BM_LoadAndPreprocess)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ArterialInput(benchmark::State& bench) {
    const qv::test::Phantom& p = series();
    qv::HemoraState state;
    std::ostringstream out;
    listSeries(state, out, p);
    qv::preparePerfusionSeries(state);
    qv::COMPUTETTP(state, 4);
    qv::COMPUTEBAT(state, 4);
    for (auto _ : bench) {
        qv::FINDAIF(state, 4);
        benchmark::DoNotOptimize(state.AIFBUFF.data());
    }
    bench.counters["arterial_voxels"] = static_cast<double>(state.ARTERIALVOXELS.size());
}
BENCHMARK(BM_ArterialInput)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
