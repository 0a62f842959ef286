// The 3D view of one viewport on Mesa's software renderer under Xvfb, a 512 x 512 view: the
// upload of a volume with its gradient passes, and whole frames, each ended by glFinish, for
// 256 x 256 x 100 and 512 x 512 x 300 volumes at the default angles. Software rendering varies
// with the machine, so the figures are kept beside the program and each run is compared with
// the one before it, flagging any slowdown over 25 %. Goals within one run: the halved
// (fast-display) volume renders at least 3 times faster than the full one, and an opaque
// volume takes at most 0.4 times as long as a nearly transparent one (the rays stop early).
// Without an X display it says so and measures nothing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QOpenGLVersionFunctionsFactory>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "bench/HeadPhantom.h"
#include "bench/RunRecord.h"
#include "bench/TimingReporter.h"
#include "gpu/GlUtilities.h"
#include "gpu/GpuView.h"
#include "viewer/core/state/ViewerState.h"

namespace {

struct Scene {
    qv::ViewerState state;
    std::unique_ptr<qv::gpu::TNIfTI> volume;
    std::unique_ptr<qv::gpu::GpuView> view;

    // A head-like volume of X x Y x Z voxels (the phantom's, or a corner of it), at an opacity.
    Scene(int32_t X, int32_t Y, int32_t Z, int32_t opacity) {
        const std::vector<int16_t> head = qv::bench::headPhantom();
        std::vector<int16_t> voxels(static_cast<size_t>(X) * Y * Z);
        size_t i = 0;
        for (int32_t z = 0; z < Z; ++z)
            for (int32_t y = 0; y < Y; ++y)
                for (int32_t x = 0; x < X; ++x, ++i) {
                    const int32_t sx = x * qv::bench::kPhantomX / X, sy = y * qv::bench::kPhantomY / Y,
                                  sz = z * qv::bench::kPhantomZ / Z;
                    voxels[i] = head[(static_cast<size_t>(sz) * qv::bench::kPhantomY + sy) * qv::bench::kPhantomX + sx];
                }
        qv::VolumeData& slot = state.VISUALVOL[0];
        slot.XDIM = X;
        slot.YDIM = Y;
        slot.ZDIM = Z;
        slot.TDIM = 1;
        slot.XMM = slot.YMM = slot.ZMM = 1;
        slot.DATA.adopt(std::move(voxels), Z, Y, X);
        slot.LOADEDSTATE = true;
        state.VPOpac[0] = opacity;
        state.NBCPU = 8;
        volume = std::make_unique<qv::gpu::TNIfTI>(state.VPLut[0], state.VPOpac[0], state.VPOpacMax[0],
                                                   state.NBCPU);
        view = std::make_unique<qv::gpu::GpuView>(state.GCLEARCOLOR, state.PANPOS[0], *volume);
        view->resize(512, 512);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get())) std::cerr << "the view was not shown\n";
    }
    void prepare(bool fastDisplay, float low, float high) {
        state.DSPFASTSTATE = fastDisplay;
        qv::gpu::SlotFrame input;
        input.slot = &state.VISUALVOL[0];
        input.fastDisplay = fastDisplay;
        input.threads = state.NBCPU;
        volume->loadVoxels("", input);
        window(low, high);
    }
    void window(float low, float high) {
        volume->setDisplayWindow(low, high);
        volume->applyWindow(state.VPLut[0], state.VPOpac[0], state.VPOpacMax[0], state.NBCPU);
    }
    qv::gpu::GlFunctions& gl() {
        view->makeCurrent();
        return *QOpenGLVersionFunctionsFactory::get<qv::gpu::GlFunctions>(view->context());
    }
    // One paint through the event loop, as the viewer asks for one, ended by glFinish.
    void frame() {
        QSignalSpy painted(view.get(), &QOpenGLWidget::frameSwapped);
        view->update();
        if (!painted.wait(600000)) std::cerr << "the view did not paint\n";
        gl().glFinish();
    }
};

void upload(benchmark::State& state, int32_t X, int32_t Y, int32_t Z) {
    Scene scene(X, Y, Z, 128);
    scene.prepare(false, -200, 1400);
    scene.frame();
    for (auto _ : state) {
        state.PauseTiming();
        scene.window(-200, 1400);
        scene.view->makeCurrent();
        state.ResumeTiming();
        scene.view->VOL().LOADTEXTURE(*scene.volume);
        scene.gl().glFinish();
    }
}

void frames(benchmark::State& state, int32_t X, int32_t Y, int32_t Z, bool fastDisplay, int32_t opacity, float low,
            float high) {
    Scene scene(X, Y, Z, opacity);
    scene.prepare(fastDisplay, low, high);
    scene.frame();  // the upload
    for (auto _ : state) scene.frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Upload256(benchmark::State& s) { upload(s, 256, 256, 100); }
void BM_Upload512(benchmark::State& s) { upload(s, 512, 512, 300); }
void BM_Frame256(benchmark::State& s) { frames(s, 256, 256, 100, false, 128, -200, 1400); }
void BM_Frame512(benchmark::State& s) { frames(s, 512, 512, 300, false, 128, -200, 1400); }
void BM_Frame256FastDisplay(benchmark::State& s) { frames(s, 256, 256, 100, true, 128, -200, 1400); }
// Every voxel above the window's top: fully opaque, or nearly transparent at opacity 1 of 255.
void BM_Frame256Opaque(benchmark::State& s) { frames(s, 256, 256, 100, false, 255, -2000, -1999); }
void BM_Frame256NearlyTransparent(benchmark::State& s) { frames(s, 256, 256, 100, false, 1, -2000, -1999); }

BENCHMARK(BM_Upload256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Upload512)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Frame256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Frame512)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Frame256FastDisplay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Frame256Opaque)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Frame256NearlyTransparent)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::cout << "GpuRenderBench: no X display (run it under xvfb-run); nothing measured\n";
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    qv::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& ms = reporter.milliseconds;
    auto ratio = [&](const char* what, const char* a, const char* b, double limit) {
        if (ms.count(a) == 0 || ms.count(b) == 0) return;
        const double r = ms[a] / ms[b];
        std::printf("%-52s %5.2f (goal <= %.2f) %s\n", what, r, limit, r <= limit ? "met" : "MISSED");
    };
    std::printf("\n");
    ratio("fast-display frame / full frame (256x256x100)", "BM_Frame256FastDisplay", "BM_Frame256", 1.0 / 3.0);
    ratio("opaque frame / nearly transparent frame", "BM_Frame256Opaque", "BM_Frame256NearlyTransparent", 0.4);

    qv::bench::compareWithPreviousRun(ms);
    return 0;
}
