// Each volume filter on a 512 x 512 x 300 16-bit volume, with one worker and with all
// processors, as the desktop program calls it (2 passes of radius 3, kernel side 3 and sigma 2,
// median 3 x 3 x 3). Run with --benchmark_filter to pick filters; each run copies the volume
// first, outside the timing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "bench/HeadPhantom.h"
#include "tools/LabelExpandFilter.h"
#include "tools/MedianFilter.h"
#include "tools/MorphologyFilter.h"
#include "tools/SmoothingFilter.h"

#ifdef QV_WITH_ITK
#include <itkDiscreteGaussianImageFilter.h>
#include <itkFlatStructuringElement.h>
#include <itkGrayscaleDilateImageFilter.h>
#include <itkGrayscaleErodeImageFilter.h>
#include <itkImage.h>
#include <itkImportImageFilter.h>
#include <itkMedianImageFilter.h>
#include <itkMultiThreaderBase.h>
#endif

namespace {

// Taken from the phantom's own constants, so the dimensions passed to the filters follow the
// volume that is generated.
constexpr int32_t kX = qv::bench::kPhantomX, kY = qv::bench::kPhantomY, kZ = qv::bench::kPhantomZ, kT = 1;

// The first call comes from the paused part of a benchmark, so generating the volume is not timed.
const std::vector<int16_t>& phantom() {
    // Built once for all benchmarks of the run; never changed.
    static const std::vector<int16_t> volume = qv::bench::headPhantom();
    return volume;
}

// Argument 0 stands for all online processors and another value is the worker count itself, so on
// a machine with 8 processors the arguments 1 and 0 give 1 and 8 workers.
int workers(const benchmark::State& state) {
    return state.range(0) == 0 ? static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) : static_cast<int>(state.range(0));
}

// Times a filter that changes its buffer in place. The buffer is refilled before each iteration,
// since otherwise the second would work on data already filtered by the first.
template <typename Fn>
void runFilter(benchmark::State& state, Fn filter) {
    std::vector<int16_t> buffer;
    for (auto _ : state) {
        state.PauseTiming();
        // After the first iteration the assignment reuses the memory the vector already has.
        buffer = phantom();
        state.ResumeTiming();
        filter(buffer, workers(state));
        // Makes the compiler assume that memory is read here, so the filter's writes count as
        // needed.
        benchmark::ClobberMemory();
    }
    // Reports the resolved number, so the run with argument 0 shows how many workers it really
    // asked for.
    state.counters["workers"] = workers(state);
}

void Dilate(benchmark::State& state, qv::Neighbourhood shape) {
    runFilter(state, [&](std::vector<int16_t>& b, int n) { qv::MORPHDILATEBUFF16(b, kX, kY, kZ, kT, 2, 3, shape, n); });
}
void Erode(benchmark::State& state, qv::Neighbourhood shape) {
    runFilter(state, [&](std::vector<int16_t>& b, int n) { qv::MORPHERODEBUFF16(b, kX, kY, kZ, kT, 2, 3, shape, n); });
}
void Expand(benchmark::State& state) {
    runFilter(state, [&](std::vector<int16_t>& b, int n) { qv::MORPHEXPANDBUFF16(b, kX, kY, kZ, kT, 3, n); });
}
void Smooth(benchmark::State& state, qv::SmoothingMode mode) {
    runFilter(state, [&](std::vector<int16_t>& b, int n) { qv::SMOOTHBUFF16(b, kX, kY, kZ, kT, 0, 3, 2.0f, mode, n); });
}
void Median(benchmark::State& state, qv::Neighbourhood shape) {
    runFilter(state, [&](std::vector<int16_t>& b, int n) { qv::MEDIANBUFF16(b, kX, kY, kZ, kT, 0, shape, n); });
}

// Appended to a registration, this runs it with one worker and then with all processors.
// Wall-clock time is used because CPU time of the main thread would miss work done on other
// threads. The fixed count of 2 keeps the framework from choosing its own number of iterations on
// so large a volume.
#define QV_THREADS ->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)
BENCHMARK_CAPTURE(Dilate, cube, qv::Neighbourhood::Cube) QV_THREADS;
BENCHMARK_CAPTURE(Dilate, square, qv::Neighbourhood::Square) QV_THREADS;
BENCHMARK_CAPTURE(Erode, cube, qv::Neighbourhood::Cube) QV_THREADS;
BENCHMARK(Expand) QV_THREADS;
BENCHMARK_CAPTURE(Smooth, cube, qv::desktopSmoothingMode(1)) QV_THREADS;
BENCHMARK_CAPTURE(Smooth, square, qv::desktopSmoothingMode(2)) QV_THREADS;
BENCHMARK_CAPTURE(Median, cube, qv::Neighbourhood::Cube) QV_THREADS;
BENCHMARK_CAPTURE(Median, square, qv::Neighbourhood::Square) QV_THREADS;

#ifdef QV_WITH_ITK
using Image = itk::Image<int16_t, 3>;

// Copies the phantom into memory owned by ITK. std::copy checks no bounds, so the region's size
// must match the phantom's number of voxels.
Image::Pointer itkPhantom() {
    auto image = Image::New();
    Image::RegionType region;
    region.SetSize({kX, kY, kZ});
    image->SetRegions(region);
    image->Allocate();
    std::copy(phantom().begin(), phantom().end(), image->GetBufferPointer());
    return image;
}

// The same work through ITK: the filter's output is the timed result.
template <typename MakeFilter>
void runItk(benchmark::State& state, MakeFilter make) {
    // Set before make() creates a filter, because ITK filters take their default thread count when
    // they are constructed. The setting is global and holds until the next benchmark changes it.
    itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(workers(state));
    for (auto _ : state) {
        state.PauseTiming();
        // A new input for each iteration, made while the clock is stopped, so no result of an
        // earlier run can be reused.
        auto input = itkPhantom();
        state.ResumeTiming();
        auto output = make(input);
        benchmark::DoNotOptimize(output->GetBufferPointer());
    }
    state.counters["workers"] = workers(state);
}

// Applies the filter the given number of times, each pass taking the output of the one before.
template <typename Filter>
Image::Pointer morphologyPasses(Image::Pointer input, int passes) {
    using Element = itk::FlatStructuringElement<3>;
    Element::RadiusType radius;
    // Radius 3 on each axis gives a box of 7 x 7 x 7 voxels. Two passes therefore reach 6 voxels
    // from the centre, like a single box of side 13.
    radius.Fill(3);
    const auto element = Element::Box(radius);
    for (int i = 0; i < passes; ++i) {
        auto f = Filter::New();
        f->SetInput(input);
        f->SetKernel(element);
        f->Update();
        input = f->GetOutput();
        // Detaches the result from the filter that made it, so the next pass sees plain data and
        // updating it does not go back to the earlier filter.
        input->DisconnectPipeline();
    }
    return input;
}

// Two passes of radius 3, the same values that Dilate passes, so its cube case is the one to
// compare with.
void ItkDilate(benchmark::State& state) {
    runItk(state, [](Image::Pointer in) {
        return morphologyPasses<itk::GrayscaleDilateImageFilter<Image, Image, itk::FlatStructuringElement<3>>>(in, 2);
    });
}
void ItkErode(benchmark::State& state) {
    runItk(state, [](Image::Pointer in) {
        return morphologyPasses<itk::GrayscaleErodeImageFilter<Image, Image, itk::FlatStructuringElement<3>>>(in, 2);
    });
}
void ItkSmooth(benchmark::State& state) {
    runItk(state, [](Image::Pointer in) {
        auto f = itk::DiscreteGaussianImageFilter<Image, Image>::New();
        f->SetInput(in);
        f->SetVariance(4.0);          // sigma 2 voxels
        f->SetMaximumKernelWidth(3);  // a 3-voxel kernel, like ours
        // Keeps the variance in voxels whatever spacing the image carries.
        f->SetUseImageSpacing(false);
        f->Update();
        // GetOutput() returns a raw pointer. Wrapping it in a smart pointer keeps the image alive
        // when the filter is released at the end of the lambda.
        return Image::Pointer(f->GetOutput());
    });
}
void ItkMedian(benchmark::State& state) {
    runItk(state, [](Image::Pointer in) {
        auto f = itk::MedianImageFilter<Image, Image>::New();
        f->SetInput(in);
        // Radius 1 means one voxel to each side, a window of 3 x 3 x 3 = 27 voxels.
        f->SetRadius(1);
        f->Update();
        return Image::Pointer(f->GetOutput());
    });
}
// Registered with the same macro as our own filters, so both sets run with the same worker counts,
// iterations and clock.
BENCHMARK(ItkDilate) QV_THREADS;
BENCHMARK(ItkErode) QV_THREADS;
BENCHMARK(ItkSmooth) QV_THREADS;
BENCHMARK(ItkMedian) QV_THREADS;
#endif

}  // namespace

BENCHMARK_MAIN();
