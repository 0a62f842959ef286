/*
 * Builds repeatable synthetic slabs and an arterial curve, moves them to and from headerless
 * binary files, and runs a worker program on them. A test writes the inputs with the raw writers,
 * spells out the slab's sizes through workerArguments, and passes these to runWorker together with
 * the folder the program is to work in. Helpers throw when a file or a program start fails,
 * whereas a program's own failure comes back as a status for the test to judge.
 */
#include "WorkerFixtures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>

#include "tools/ProcessLauncher.h"

namespace qv::test {

SlabFixture makeSlab(const SlabShape& shape, uint32_t seed) {
    SlabFixture f;
    f.shape = shape;
    f.samples.assign(shape.values(), 0);
    f.ttp.assign(shape.voxels(), 0.0f);
    f.bat.assign(shape.voxels(), 0.0f);
    // Each voxel draws six numbers and then one per frame from this one generator, so adding or
    // reordering a draw changes every later value of the slab.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int32_t T = shape.T;
    std::vector<int16_t> curve(static_cast<std::size_t>(T));
    for (std::size_t v = 0; v < shape.voxels(); ++v) {
        const double baseline = 20 + 60 * unit(random);
        const double arrival = 3 + 6 * unit(random), alpha = 2 + 2 * unit(random), beta = 1 + unit(random);
        const double peak = 20 + 150 * unit(random), noise = 6 * unit(random);
        for (int32_t t = 0; t < T; ++t) {
            const double u = t - arrival;
            // The curve reaches exactly peak at u = alpha * beta, where the power and the
            // exponential are both 1. Before arrival u is negative, and pow would give NaN for a
            // fractional alpha.
            const double e = u > 0 ? peak * std::pow(u / (alpha * beta), alpha) * std::exp(alpha - u / beta) : 0.0;
            curve[static_cast<std::size_t>(t)] =
                static_cast<int16_t>(std::lround(baseline + e + noise * (unit(random) - 0.5)));
        }
        // Done before the maximum is sought, so ttp describes the altered curve: a first sample of
        // 2048 makes it 0, as does a constant curve, whose first frame is taken.
        switch (v % 11) {
            case 3: std::fill(curve.begin(), curve.end(), int16_t{-1000}); break;  // air
            case 5: curve[0] = 0; break;
            case 7: curve[0] = 2048; break;
            case 9: std::fill(curve.begin(), curve.end(), curve[0]); break;  // no enhancement
            default: break;
        }
        const auto top = std::max_element(curve.begin(), curve.end()) - curve.begin();
        f.ttp[v] = static_cast<float>(top);
        // Four frames before the peak, but not below 0: a peak at frame 10 gives 6, one at frame 2
        // gives 0.
        f.bat[v] = static_cast<float>(std::max<long>(0, top - 4));
        const std::size_t at = shape.curveStart(v);
        for (int32_t t = 0; t < T; ++t) f.samples[at + static_cast<std::size_t>(t) * shape.sliceSize()] = curve[static_cast<std::size_t>(t)];
    }
    return f;
}

std::vector<float> arterialCurve(int32_t T) {
    std::vector<float> a(static_cast<std::size_t>(T), 0.0f);
    for (int32_t t = 0; t < T; ++t) {
        const double u = t - 4.0;
        // Peaks at u = 3 × 1.5 = 4.5 with the value 900, which falls between frames 8 and 9.
        // Frames 0 to 4 stay 0.
        if (u > 0) a[static_cast<std::size_t>(t)] = static_cast<float>(900.0 * std::pow(u / 4.5, 3.0) * std::exp(3.0 - u / 1.5));
    }
    return a;
}

void writeRawBytes(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<float> readFloatFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Counts whole floats only: 10 bytes give 2 values.
    std::vector<float> v(bytes.size() / sizeof(float));
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(v.size() * sizeof(float)),
              reinterpret_cast<char*>(v.data()));
    return v;
}

WorkerRun runWorker(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& folder) {
    ProcessOptions options;
    options.program = std::string(QV_APP_BIN_DIR) + "/" + program;
    options.arguments = args;
    options.workingFolder = folder.string();
    options.output = ChildOutput::Relay;
    WorkerRun run;
    options.onLine = [&](const std::string& line) { run.output += line + "\n"; };
    const RunResult r = runProcess(options, std::chrono::minutes(5));
    if (!r.started) throw std::runtime_error(r.error);
    // A program killed by signal 9 gives -9, which cannot be confused with an exit status.
    run.status = r.status.exited ? r.status.exitCode : -r.status.signal;
    return run;
}

std::vector<std::string> workerArguments(const std::string& slabFile, const SlabShape& shape, int32_t perfOffset,
                                         const std::string& ninth) {
    // The fixed "2048" is the upper selection bound that the slabs and the in-process fit rely on.
    return {slabFile, std::to_string(shape.X), std::to_string(shape.Y), std::to_string(shape.Z),
            std::to_string(shape.T), std::to_string(perfOffset), "0", "2048", ninth};
}

}  // namespace qv::test
