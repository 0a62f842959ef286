// Viewport pictures of a 512 x 512 x 600 CT-like slot, each one finished as the viewer shows
// it (windowed, resampled, labelled). Goals: an annotated 768-pixel transversal slice under
// 15 ms, a sagittal maximum slab of 41 slices under 60 ms, a fast-display frame under 5 ms.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <memory>

#include "viewer/render/SliceRenderer.h"

namespace {

struct Bench {
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<qv::ViewerState> viewer = std::make_unique<qv::ViewerState>();
    std::unique_ptr<qv::SliceRenderer> renderer;

    Bench() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "SliceRenderingBench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
        qv::loadAnnotationFont(QStringLiteral(QV_APP_DIR));
        qv::VolumeData& v = viewer->VISUALVOL[0];
        v.XDIM = 512; v.YDIM = 512; v.ZDIM = 600; v.TDIM = 1;
        v.XMM = 0.7f; v.YMM = 0.7f; v.ZMM = 0.6f;
        v.ORIGORIENT = qv::SliceOrientation::Transversal;
        v.CENTERWIDTH = 40; v.WINDOWWIDTH = 400;
        v.PNAME = "BENCH^PATIENT"; v.STDATE = "20240101"; v.SERNAME = "CT HEAD";
        v.DATA.allocate(600, 512, 512);
        int16_t* p = v.DATA.data();
        for (int z = 0; z < 600; ++z)
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 512; ++x) {
                    const int dx = x - 256, dy = y - 256;
                    *p++ = static_cast<int16_t>(dx * dx + dy * dy < 200 * 200 ? 20 + (x * 7 + y * 3 + z) % 80 : -1000);
                }
        v.MINMOYMAXVAL = {-1000, 0, 100};
        v.LOADEDSTATE = true;
        viewer->LOWDISPTHR[0] = -2000;
        viewer->ANOTATESTATE = 2;
        renderer = std::make_unique<qv::SliceRenderer>(*viewer, QV_APP_DIR);
    }
};

Bench& bench() {
    static Bench b;  // one 300 MB slot for every case
    return b;
}

void render(benchmark::State& state, qv::ViewportOrientation plane, qv::DisplayMode mode, int thick, int slice,
            bool fast) {
    Bench& b = bench();
    b.viewer->DISPMODE[0] = mode;
    b.viewer->SLDTHICK[0] = thick;
    b.viewer->DSPFASTSTATE = fast;
    for (auto _ : state) {
        QImage picture;
        b.renderer->DisplayVol(0, plane, slice, picture, fast);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

using qv::DisplayMode;
using qv::ViewportOrientation;

void BM_AnnotatedTransversalSlice(benchmark::State& s) {
    render(s, ViewportOrientation::Transversal, DisplayMode::Mean, 0, 300, false);
}
void BM_TransversalMeanSlab21(benchmark::State& s) {
    render(s, ViewportOrientation::Transversal, DisplayMode::Mean, 10, 300, false);
}
void BM_SagittalMaximumSlab41(benchmark::State& s) {
    render(s, ViewportOrientation::Sagittal, DisplayMode::Maximum, 20, 256, false);
}
void BM_FastDisplayFrame(benchmark::State& s) { render(s, ViewportOrientation::Transversal, DisplayMode::Mean, 0, 300, true); }

}  // namespace

BENCHMARK(BM_AnnotatedTransversalSlice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransversalMeanSlab21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SagittalMaximumSlab41)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastDisplayFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
