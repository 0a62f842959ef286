// Loading a 600-slice 512 x 512 CT series into a viewer slot (warm cache), beside cat of the
// same files to /dev/null. Goals: the load within twice the cat; its peak memory at most
// three times the volume. The files live in /dev/shm when it exists; QV_BENCH_SLICES sets
// their number (600 by default).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/DicomWriter.h"
#include "viewer/core/loading/SeriesLoader.h"
#include "tools/ProcessLauncher.h"

namespace {

namespace fs = std::filesystem;

// Writes a synthetic CT series to disk once, then times two ways of reading it: a child process
// running cat as the yardstick, and the viewer's own loader. Both benchmarks share one Series,
// built at first use before a timed loop begins and deleted with its folder when the program ends.
// The loader case also reads the process's memory figures around each load and reports the largest
// rise as a multiple of the pixel data's size.
constexpr int kSide = 512;

struct Series {
    fs::path folder;
    std::vector<std::string> files;
    size_t volumeBytes = 0;

    Series() {
        const char* count = std::getenv("QV_BENCH_SLICES");
        const int slices = count ? std::atoi(count) : 600;
        folder = (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                 ("qv-series-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 2);
        for (int z = 0; z < slices; ++z) {
            qv::DICOMdata d;
            d.MODALITY = "CT";
            d.XYZDIM[1] = d.XYZDIM[2] = kSide;
            d.XYZMM[1] = d.XYZMM[2] = 0.45;
            d.XYZMM[3] = 0.625;
            // Elements 1 and 5 are the x part of the row direction and the y part of the column
            // direction, giving an unrotated transversal slice.
            d.XYZXYZ[1] = d.XYZXYZ[5] = 1;
            d.XYZLOC[3] = -0.625 * z;  // head to feet
            d.INTENINTERCEPT = -1024;
            d.WINDOWCENTER = 40;
            d.WINDOWWIDTH = 400;
            d.LITTLE_ENDIAN_ = 1;
            d.IMAGESZ = static_cast<int32_t>(pixels.size());
            for (size_t k = 0; k < pixels.size(); k += 2) {
                // A ramp that moves by 7 per slice and wraps at 2400. The first pixel of slice 1
                // stores 7, which the intercept of -1024 turns into -1017; the stored range 0 to
                // 2399 covers -1024 to 1375.
                const uint16_t v = static_cast<uint16_t>((k / 2 + z * 7) % 2400);
                pixels[k] = static_cast<uint8_t>(v);
                pixels[k + 1] = static_cast<uint8_t>(v >> 8);
            }
            const qv::DicomHeaderBytes header = qv::buildDicomHeader(d, true);
            // Counting from 10000 keeps the names equally long, so name order is slice order.
            const fs::path file = folder / ("ct" + std::to_string(10000 + z) + ".dcm");
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(header.bytes.data()), static_cast<std::streamsize>(header.bytes.size()));
            out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
            files.push_back(file.string());
        }
        // Pixel bytes only, without headers: 600 slices of 524,288 bytes make 314,572,800.
        volumeBytes = static_cast<size_t>(slices) * pixels.size();
    }
    ~Series() {
        // The overload with an error code does not throw when a file cannot be removed, which
        // matters inside a destructor.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Series& series() {
    static Series s;  // made once per run: writing 300 MB per benchmark would dwarf it
    return s;
}

// Peak resident memory since the last reset, in bytes (Linux).
long peakResident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) * 1024;
    return 0;
}
// The kernel gives the figure in kB after a six-character label: "VmRSS: 2048 kB" becomes
// 2,097,152 bytes. Without such a line the result is 0.
long currentResident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) * 1024;
    return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_CatAnchor(benchmark::State& state) {
    Series& s = series();
    qv::ProcessOptions options;
    options.program = "cat";
    options.arguments = s.files;
    for (auto _ : state) {
        const qv::RunResult run = qv::runProcess(options, std::chrono::minutes(5));
        if (!run.ok()) state.SkipWithError("cat failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.volumeBytes));
}
// Wall time is needed here, because cat's work happens in a child process and does not show in
// this process's own CPU time.
BENCHMARK(BM_CatAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_LoadVolume(benchmark::State& state) {
    Series& s = series();
    auto viewer = std::make_unique<qv::ViewerState>();
    qv::LoadHooks hooks;
    hooks.showMessage = [](const std::string&) {};
    double worstPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The previous iteration's volume has to go before the base figure is read; otherwise its
        // memory would count as part of the base and hide the cost of the next load.
        viewer->ClearVisualVol(0);
        viewer->VISUALVOL[0].BCKDATA.release();
        const long before = currentResident();
        resetPeak();
        state.ResumeTiming();
        const qv::LoadOutcome out = qv::loadvolume(*viewer, 0, s.files, true, hooks);
        state.PauseTiming();
        if (!out.loaded()) state.SkipWithError(out.message.c_str());
        // The rise over the base, not the whole process, is set against the volume: a base of 50
        // MB and a peak of 680 MB with a 315 MB volume give 2.0. The worst iteration is kept,
        // since an average could hide a single high peak.
        worstPeak = std::max(worstPeak, static_cast<double>(peakResident() - before) / static_cast<double>(s.volumeBytes));
        state.ResumeTiming();
    }
    state.counters["peak_over_volume"] = worstPeak;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.volumeBytes));
}
BENCHMARK(BM_LoadVolume)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
