// The perfusion program with its worker processes on a full-size series (512 x 512 pixels,
// 20 slices, 40 frames): the time of every stage on 1, 2, 4 and 8 processors, the cost of the
// hand-off itself (slab files, processes, results) through workers that compute nothing, and
// the whole program on 8 processors.
//
//   WorkerHandOffBenchmark [--quick] [processor counts...]
//
// --quick uses 256 x 256 pixels. Goals: the fit's speed-up at least 0.8 x the processors (the
// workers share the processors, whatever their slabs' lengths); the hand-off at most 5 % of the
// fit in one process; the whole program on 8 processors under 15 seconds. The machine's load
// and the processor time of the child processes come with the times, since a shared machine
// is rarely idle.
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "perfusion/ArterialInput.h"
#include "perfusion/ConcentrationCurves.h"
#include "perfusion/Deconvolution.h"
#include "perfusion/MapExport.h"
#include "perfusion/PerfusionMaps.h"
#include "perfusion/PipelineDriver.h"
#include "perfusion/SeriesOrdering.h"
#include "perfusion/SlabHandOff.h"
#include "perfusion/TimingMaps.h"
#include "support/PerfusionPhantom.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Processor seconds of the child processes that have ended and been waited for (with theirs).
double childSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    const auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

std::string load() {
    double l[1] = {0.0};
    if (getloadavg(l, 1) != 1) return "unknown";
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << l[0];
    return out.str();
}

double timed(const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return seconds(start);
}

// The tests' standard phantom stretched to size x size: every block keeps its share of the
// image, so the arterial search finds the arteries at any size.
qv::test::PhantomConfig fullSize(int32_t size) {
    qv::test::PhantomConfig c = qv::test::PhantomConfig::standard();
    const auto sx = [&](int32_t v) { return v * size / c.X; };
    const auto sy = [&](int32_t v) { return v * size / c.Y; };
    for (qv::test::PhantomBlock& b : c.blocks) {
        b.x0 = sx(b.x0);
        b.width = sx(b.width);
        b.y0 = sy(b.y0);
        b.height = sy(b.height);
    }
    c.X = size;
    c.Y = size;
    c.Z = 20;
    c.T = 40;
    c.sliceMarkHu = 1;
    return c;
}

void linkBin(const fs::path& app, const fs::path& fit, const fs::path& deconvolution) {
    fs::create_directories(app / "bin");
    fs::create_symlink(fit, app / "bin" / "MTTirelo");
    fs::create_symlink(deconvolution, app / "bin" / "Dravik");
}

}  // namespace

int main(int argc, char** argv) {
    int32_t size = 512;
    std::vector<int32_t> counts;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") size = 256;
        else counts.push_back(std::stoi(a));
    }
    if (counts.empty()) counts = {1, 2, 4, 8};

    qv::test::TempFolder dir;
    const fs::path bin(QV_APP_BIN_DIR);
    auto start = Clock::now();
    const qv::test::Phantom phantom = qv::test::writePhantom(fullSize(size), dir.path() / "series");
    std::cout << "series of " << size << " x " << size << " x 20 x 40 written in " << seconds(start) << " s\n";
    linkBin(phantom.appFolder, bin / "MTTirelo", bin / "Dravik");
    const fs::path nullApp = dir.path() / "null-app";
    linkBin(nullApp, fs::path(NULL_WORKER), fs::path(NULL_WORKER));

    std::ostringstream progress;
    qv::HemoraState prepared;
    const double loading = timed([&] { prepared = qv::test::preparedPhantom(phantom, progress); });
    const qv::VolumeSlot& v = prepared.VISUALVOL[4];
    std::size_t inRange = 0;
    for (std::size_t at = 0; at < static_cast<std::size_t>(v.volumeVoxels()); ++at) inRange += prepared.inRange(prepared.DCMIMPORTBUFFER[at]);
    std::cout << "loaded and preprocessed in " << loading << " s: " << v.XDIM << " x " << v.YDIM << " x " << v.ZDIM
              << " x " << v.TDIM << ", " << inRange << " voxels in range\n\n";

    const char* stages[] = {"TTP", "BAT", "AIF", "TMAX", "fit", "CBV", "deconvolution", "CBF", "MTT"};
    std::map<int32_t, std::vector<double>> times;
    for (const int32_t cpus : counts) {
        qv::HemoraState state = prepared;
        state.NBCPU = cpus;
        std::vector<double>& t = times[cpus];
        const std::string loadBefore = load();
        double fitChildSeconds = 0.0;
        // A thread of its own starts with the numerical library's settings of a new process.
        std::thread([&] {
            t.push_back(timed([&] { qv::COMPUTETTP(state, 4); }));
            t.push_back(timed([&] { qv::COMPUTEBAT(state, 4); }));
            t.push_back(timed([&] { qv::FINDAIF(state, 4); }));
            t.push_back(timed([&] { qv::COMPUTETMAX(state, 4); }));
            fitChildSeconds = childSeconds();
            t.push_back(timed([&] { qv::COMPUTECMT(state, 4); }));
            fitChildSeconds = childSeconds() - fitChildSeconds;
            t.push_back(timed([&] { qv::COMPUTECBV(state, 4); }));
            t.push_back(timed([&] { qv::FFTDECONV(state, 4); }));
            t.push_back(timed([&] { qv::COMPUTECBF(state, 4); }));
            t.push_back(timed([&] { qv::COMPUTEMTT(state, 4); }));
        }).join();
        qv::EMPTYTEMPDIR(state);
        std::cout << std::setw(2) << cpus << " processors:";
        for (std::size_t k = 0; k < t.size(); ++k) std::cout << "  " << stages[k] << " " << std::fixed << std::setprecision(2) << t[k] << " s";
        std::cout << "  (" << state.ARTERIALVOXELS.size() << " arterial voxels)\n";
        // The fit's rate per processor, and per processor second of the workers: against the
        // single core's rate on the same curves (1 processor) the latter shows what the machine
        // and the hand-off cost, the former also what the load and idle processors cost.
        std::cout << "    fit: " << std::setprecision(0) << static_cast<double>(inRange) / t[4] / static_cast<double>(cpus)
                  << " fits a second per processor";
        if (cpus >= 2) {
            std::cout << ", " << static_cast<double>(inRange) / fitChildSeconds << " per processor second of the workers ("
                      << std::setprecision(1) << fitChildSeconds << " s, " << fitChildSeconds / t[4]
                      << " processors busy on average)";
        }
        std::cout << "; load before " << loadBefore << ", after " << load() << "\n" << std::setprecision(2);
    }

    std::cout << "\nfit speed-up against 1 processor, and its goal 0.8 x the processors:\n";
    if (times.count(1)) {
        for (const auto& [cpus, t] : times) {
            if (cpus == 1) continue;
            std::cout << "  " << cpus << ": " << std::setprecision(2) << times[1][4] / t[4] << " (goal " << 0.8 * cpus << ")\n";
        }
    }

    // The hand-off alone: the same files and processes, workers that compute nothing.
    {
        qv::HemoraState state = prepared;
        state.APPFOLDERPATH = nullApp.string() + "/";
        state.NBCPU = 8;
        qv::COMPUTETTP(state, 4);
        qv::COMPUTEBAT(state, 4);
        state.AIFBUFF.assign(static_cast<std::size_t>(v.TDIM), 1.0f);
        state.CMTBUFF.assign(static_cast<std::size_t>(v.seriesVoxels()), 0.0f);
        const double fit = timed([&] { qv::handOffToWorkers(state, 4, qv::WorkerStage::Fit); });
        const double deconvolution = timed([&] { qv::handOffToWorkers(state, 4, qv::WorkerStage::Deconvolution); });
        qv::EMPTYTEMPDIR(state);
        std::cout << "\nhand-off on 8 processors without computing: fit " << fit << " s, deconvolution " << deconvolution << " s";
        if (times.count(1)) std::cout << " (" << std::setprecision(1) << 100.0 * fit / times[1][4] << " % of the fit in one process; goal 5 %)";
        std::cout << "\n";
    }

    // The whole program as the manager starts it.
    const std::string loadBefore = load();
    const double wholeChildSeconds = childSeconds();
    const double whole = timed([&] {
        const qv::test::ProgramRun run = qv::test::runHemoraProgram(phantom.appFolder, {phantom.indexFile.string()}, {"HEMORA_CPU_COUNT=8"});
        if (run.status != 0) std::cout << run.output;
    });
    std::cout << "Hemora on 8 processors, end to end: " << std::setprecision(1) << whole << " s (goal under 15 s), "
              << childSeconds() - wholeChildSeconds << " processor seconds with its workers; load before " << loadBefore
              << ", after " << load() << "\n";
    return 0;
}
