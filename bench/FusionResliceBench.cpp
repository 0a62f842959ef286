// Rigid reslicing of the 512 x 512 x 300 head phantom into a grid of the same size turned by 15
// degrees about the slice normal and 10 degrees about the rows, trilinear, on one thread,
// beside transformix (-threads 1) resampling the same series into the same grid linearly with
// the identity transform, timed as a whole run in the same program run. Goal, checked at the
// end: the reslicing at most a third of transformix's time. The agreement of the two results
// (mean absolute difference over the voxels both filled) is reported beside it.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "bench/HeadPhantom.h"
#include "bench/TimingReporter.h"
#include "tools/FslVolumeStep.h"
#include "tools/ProcessLauncher.h"
#include "viewer/core/state/FusionReslice.h"

namespace {

namespace fs = std::filesystem;
constexpr int32_t kX = qv::bench::kPhantomX, kY = qv::bench::kPhantomY, kZ = qv::bench::kPhantomZ;
constexpr float kMmX = 0.45f, kMmY = 0.45f, kMmZ = 0.625f;
constexpr size_t kCount = static_cast<size_t>(kX) * kY * kZ;

struct Pair {
    qv::InfoHDR source, target;
    std::vector<int16_t> voxels = qv::bench::headPhantom();
    std::array<float, 3> row{}, column{}, normal{};

    // The source lies axis-aligned with its first voxel at the origin, as an Analyze image is
    // placed; the target is turned about the volume's centre.
    Pair() {
        source.DIM[1] = target.DIM[1] = kX;
        source.DIM[2] = target.DIM[2] = kY;
        source.DIM[3] = target.DIM[3] = kZ;
        source.DIM[4] = target.DIM[4] = 1;
        source.MM[1] = target.MM[1] = kMmX;
        source.MM[2] = target.MM[2] = kMmY;
        source.MM[3] = target.MM[3] = kMmZ;
        source.IOP[1] = source.IOP[5] = 1;
        source.ENDLOC[3] = kMmZ * (kZ - 1);

        const double a = 15 * M_PI / 180, b = 10 * M_PI / 180;
        row = {float(std::cos(a)), float(std::sin(a) * std::cos(b)), float(std::sin(a) * std::sin(b))};
        column = {float(-std::sin(a)), float(std::cos(a) * std::cos(b)), float(std::cos(a) * std::sin(b))};
        normal = {row[1] * column[2] - row[2] * column[1], row[2] * column[0] - row[0] * column[2],
                  row[0] * column[1] - row[1] * column[0]};
        const float centre[3] = {kMmX * (kX - 1) / 2, kMmY * (kY - 1) / 2, kMmZ * (kZ - 1) / 2};
        for (int r = 0; r < 3; ++r) {
            const float origin = centre[r] - row[r] * kMmX * (kX - 1) / 2 - column[r] * kMmY * (kY - 1) / 2 -
                                 normal[r] * kMmZ * (kZ - 1) / 2;
            target.IOP[r + 1] = row[r];
            target.IOP[r + 4] = column[r];
            target.ORILOC[r + 1] = origin;
            target.ENDLOC[r + 1] = origin + normal[r] * kMmZ * (kZ - 1);
        }
    }
};

Pair& pair() {
    static Pair p;
    return p;
}

std::vector<int16_t>& ours() {
    static std::vector<int16_t> out(kCount);
    return out;
}

void BM_ResliceOneThread(benchmark::State& state) {
    Pair& p = pair();
    qv::InfoHDR dest;
    for (auto _ : state) {
        const qv::ResliceResult r = qv::RESLICEFUSEDVOL(p.source, p.target, dest, p.voxels, ours(), true, 1);
        if (r.status != qv::ResliceStatus::Resliced) state.SkipWithError("the reslicing found no overlap");
        benchmark::DoNotOptimize(ours().data());
    }
}

// transformix with the identity transform on the target grid: the same sampling positions.
struct Transformix {
    fs::path folder = fs::temp_directory_path() / "qv-fusion-bench";
    std::string error;

    Transformix() {
        fs::create_directories(folder);
        Pair& p = pair();
        error = qv::writeAnalyzeVolume(folder / "vol.img", p.voxels, kX, kY, kZ, 1, kMmX, kMmY, kMmZ);
        std::ofstream tp(folder / "TransformParameters.0.txt");
        auto numbers = [](std::initializer_list<double> values) {
            std::string s;
            for (double v : values) s += (s.empty() ? "" : " ") + std::to_string(v);
            return s;
        };
        // The direction matrix's columns are the grid's axes, written column after column.
        tp << "(Transform \"AffineTransform\")\n(NumberOfParameters 12)\n"
           << "(TransformParameters 1 0 0 0 1 0 0 0 1 0 0 0)\n(InitialTransformParametersFileName "
              "\"NoInitialTransform\")\n(HowToCombineTransforms \"Compose\")\n"
           << "(FixedImageDimension 3)\n(MovingImageDimension 3)\n"
           << "(FixedInternalImagePixelType \"float\")\n(MovingInternalImagePixelType \"float\")\n"
           << "(Size " << kX << " " << kY << " " << kZ << ")\n(Index 0 0 0)\n"
           << "(Spacing " << numbers({kMmX, kMmY, kMmZ}) << ")\n"
           << "(Origin " << numbers({p.target.ORILOC[1], p.target.ORILOC[2], p.target.ORILOC[3]}) << ")\n"
           << "(Direction "
           << numbers({p.row[0], p.row[1], p.row[2], p.column[0], p.column[1], p.column[2], p.normal[0], p.normal[1],
                       p.normal[2]})
           << ")\n(UseDirectionCosines \"true\")\n(CenterOfRotationPoint 0 0 0)\n"
           << "(ResampleInterpolator \"FinalBSplineInterpolator\")\n(FinalBSplineInterpolationOrder 1)\n"
           << "(Resampler \"DefaultResampler\")\n"
           << "(DefaultPixelValue 0)\n(WriteResultImage \"true\")\n(ResultImagePixelType \"short\")\n"
           << "(ResultImageFormat \"nii\")\n(CompressResultImage \"false\")\n";
    }
    ~Transformix() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    qv::RunResult run() const {
        qv::ProcessOptions o;
        o.program = (fs::path(QV_APP_BIN_DIR) / "transformix").string();
        o.arguments = {"-in", (folder / "vol.hdr").string(), "-out", "./", "-tp",
                       (folder / "TransformParameters.0.txt").string(), "-threads", "1"};
        o.workingFolder = folder.string();
        return qv::runProcess(o, std::chrono::minutes(10));
    }
};

Transformix& transformix() {
    static Transformix t;
    return t;
}

void BM_TransformixOneThread(benchmark::State& state) {
    Transformix& t = transformix();
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    for (auto _ : state) {
        const qv::RunResult r = t.run();
        if (!r.ok()) {
            state.SkipWithError("transformix failed");
            return;
        }
    }
}

BENCHMARK(BM_ResliceOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_TransformixOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Mean absolute difference of the two results where both lie inside the source.
void reportAgreement() {
    // An uncompressed NIfTI-1 file: 16-bit voxels from byte 352.
    std::vector<int16_t> theirs(kCount);
    std::ifstream in(transformix().folder / "result.nii", std::ios::binary);
    in.seekg(352);
    in.read(reinterpret_cast<char*>(theirs.data()), static_cast<std::streamsize>(kCount * 2));
    if (!in) {
        std::fprintf(stderr, "transformix's result could not be read\n");
        return;
    }
    double sum = 0;
    size_t both = 0;
    for (size_t i = 0; i < kCount; ++i)
        if (ours()[i] != 0 && theirs[i] != 0) {
            sum += std::abs(ours()[i] - theirs[i]);
            ++both;
        }
    std::fprintf(stderr, "agreement with transformix: mean |difference| %.3f over %zu voxels\n",
                 both ? sum / double(both) : 0.0, both);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qv::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto& ms = reporter.milliseconds;
    if (ms.count("BM_ResliceOneThread") == 0 || ms.count("BM_TransformixOneThread") == 0) return 0;
    const double ratio = ms["BM_ResliceOneThread"] / ms["BM_TransformixOneThread"];
    std::fprintf(stderr, "\nreslicing / transformix, one thread each: %.3f (goal <= 0.33) %s\n", ratio,
                 ratio <= 1.0 / 3 ? "met" : "MISSED");
    reportAgreement();
    return 0;
}
