// The viewer's 3D view of viewport 1 under Xvfb and Mesa, with a 512 x 512 x 300 series in its
// slot: the time from choosing "CT Angio VR" to its first finished frame, and the frames per
// second of a rotation drag, each frame ended by glFinish. Software rendering varies with the
// machine, so the figures are compared with the previous run's. Goal within one run: a burst of
// 20 window-drag events rebuilds the volume 20 times but paints it at most twice (the repaint
// requests merge). Without an X display it says so and measures nothing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QOpenGLVersionFunctionsFactory>
#include <QOpenGLWidget>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "bench/HeadPhantom.h"
#include "bench/RunRecord.h"
#include "bench/BenchViewer.h"
#include "bench/TimingReporter.h"
#include "gpu/GlUtilities.h"
#include "viewer/GpuViewFactory.h"
#include "viewer/GpuViewports.h"

namespace {

struct Viewer : qv::bench::BenchViewer<qv::CoreProfileViewFactory> {
    QOpenGLWidget* view = nullptr;

    // The phantom in slot 0 with its GPU copy and 3D window as the loader leaves them.
    Viewer() {
        qv::VolumeData& slot = state->VISUALVOL[0];
        slot.XDIM = qv::bench::kPhantomX;
        slot.YDIM = qv::bench::kPhantomY;
        slot.ZDIM = qv::bench::kPhantomZ;
        slot.TDIM = 1;
        slot.XMM = slot.YMM = slot.ZMM = 1;
        slot.MODALITY = "CT";
        slot.DATA.adopt(qv::bench::headPhantom(), slot.ZDIM, slot.YDIM, slot.XDIM);
        slot.LOADEDSTATE = true;
        createViewer();
        const qv::GpuDisplayRange window = viewer->NIFTIVOL().loadGpuCopy(0);
        state->VRDISPMIN[0] = state->BKVRDISPMIN[0] = window.DisplayMin;
        state->VRDISPMAX[0] = state->BKVRDISPMAX[0] = window.DisplayMax;
        viewer->show();
        if (!QTest::qWaitForWindowExposed(viewer.get())) std::cerr << "the viewer was not shown\n";
        view = static_cast<QOpenGLWidget*>(viewer->VIEWGPU(0));
    }
    // Waits for the paint that an update asked for, then for the GPU to finish it.
    void finishedFrame() {
        QSignalSpy painted(view, &QOpenGLWidget::frameSwapped);
        if (!painted.wait(600000)) std::cerr << "the view did not paint\n";
        view->makeCurrent();
        QOpenGLVersionFunctionsFactory::get<qv::gpu::GlFunctions>(view->context())->glFinish();
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, held, modifiers);
        QCoreApplication::sendEvent(view, &event);
    }
};

std::unique_ptr<Viewer> scene;

void BM_CtAngioToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        scene->viewer->gpuViewports().applyPreset(qv::VrPreset::CtAngio, 0);
        scene->finishedFrame();
    }
}

void BM_RotationDrag(benchmark::State& state) {
    scene->viewer->gpuViewports().applyPreset(qv::VrPreset::CtAngio, 0);
    scene->finishedFrame();
    int x = 100;
    scene->mouse(QEvent::MouseButtonPress, {x, 100}, Qt::LeftButton, Qt::LeftButton);
    for (auto _ : state) {
        x += 2;
        scene->mouse(QEvent::MouseMove, {x, 100}, Qt::NoButton, Qt::LeftButton);
        scene->finishedFrame();
    }
    scene->mouse(QEvent::MouseButtonRelease, {x, 100}, Qt::LeftButton, Qt::NoButton);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CtAngioToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RotationDrag)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// 20 Shift + right moves sent at once, then the event loop until the view has painted.
void windowDragBurst() {
    scene->viewer->gpuViewports().applyPreset(qv::VrPreset::CtAngio, 0);
    scene->finishedFrame();
    const qv::gpu::TNIfTI& volume = scene->viewer->NIFTIVOL()[0];
    QSignalSpy painted(scene->view, &QOpenGLWidget::frameSwapped);
    scene->mouse(QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton, Qt::ShiftModifier);
    int rebuilds = 0;
    for (int i = 1; i <= 20; ++i) {
        const float before = volume.DISPLAYMAX();
        scene->mouse(QEvent::MouseMove, {100 + i, 100}, Qt::NoButton, Qt::RightButton, Qt::ShiftModifier);
        if (volume.DISPLAYMAX() != before) ++rebuilds;
    }
    scene->mouse(QEvent::MouseButtonRelease, {120, 100}, Qt::RightButton, Qt::NoButton);
    painted.wait(600000);
    QTest::qWait(200);  // a second paint, if one were queued, has arrived by now
    const auto paints = painted.count();
    std::printf("window-drag burst: 20 events, %d rebuilds, %lld paints (goal <= 2) %s\n", rebuilds,
                static_cast<long long>(paints), rebuilds == 20 && paints <= 2 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::cout << "ViewerGpuBench: no X display (run it under xvfb-run); nothing measured\n";
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("VISTRELGL_DIR", QV_APP_DIR "/Resources");
    QApplication app(argc, argv);
    scene = std::make_unique<Viewer>();
    benchmark::Initialize(&argc, argv);
    qv::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    windowDragBurst();
    qv::bench::compareWithPreviousRun(reporter.milliseconds);
    scene.reset();
    return 0;
}
