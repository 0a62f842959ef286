/*
 * Finds out whether OpenGL can be tested here and builds the scene that the tests paint. The probe
 * goes from the DISPLAY variable through an xcb connection and the application to a trial context,
 * and gives a reason at the first step that fails. A scene makes its volume from its state and its
 * view on that volume; a test prepares the slot, calls start() and reads pictures through paint().
 */
#include "support/GlTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "gpu/GlUtilities.h"

namespace qv::gpu::testing {

namespace {

std::optional<std::string> probe() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return "no X display: DISPLAY is not set (run under xvfb-run)";
    // Qt ends the process when it cannot reach the display, so ask first, giving a server that
    // is still starting a few seconds. The question stays connected until Qt is: an X server
    // whose last client leaves resets itself, and would turn Qt away meanwhile.
    xcb_connection_t* connection = nullptr;
    // Up to 50 attempts, each failure followed by 100 ms of sleep, give a starting server about
    // five seconds.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // xcb_connect returns an object even when it fails, so the failed one is released before
        // the next attempt.
        if (connection != nullptr) xcb_disconnect(connection);
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const bool reached = xcb_connection_has_error(connection) == 0;
    if (reached && QApplication::instance() == nullptr) {
        // QApplication keeps references to argc and argv, so they must outlive this function.
        static int argc = 1;
        static char name[] = "qv-gl-test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    xcb_disconnect(connection);
    if (!reached) return std::string("the X display ") + display + " does not answer";
    QOpenGLContext context;
    context.setFormat(GpuView::surfaceFormat());
    if (!context.create()) return "no OpenGL context on " + QApplication::platformName().toStdString();
    const QSurfaceFormat got = context.format();
    // The pairs compare major version first: 4.0 passes and 3.2 is refused.
    if (got.version() < qMakePair(3, 3) || got.profile() != QSurfaceFormat::CoreProfile)
        return "OpenGL " + std::to_string(got.majorVersion()) + "." + std::to_string(got.minorVersion()) +
               " without the 3.3 core profile";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> detail::glUnavailable() {
    // The probe runs on the first call only; later calls repeat its answer.
    static const std::optional<std::string> reason = probe();
    return reason;
}

GlScene::GlScene(int width, int height) {
    state.VPOpac[0] = 255;
    volume = std::make_unique<TNIfTI>(state.VPLut[0], state.VPOpac[0], state.VPOpacMax[0], state.NBCPU);
    view = std::make_unique<GpuView>(state.GCLEARCOLOR, state.PANPOS[0], *volume);
    view->resize(width, height);
}

void GlScene::start() {
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
}

GlScene::~GlScene() = default;

void GlScene::prepareGrey(bool fastDisplay) {
    state.DSPFASTSTATE = fastDisplay;
    prepare(0, 255);
}

void GlScene::prepare(float low, float high) {
    SlotFrame input;
    input.slot = &state.VISUALVOL[0];
    if (state.FUSEDVOL[0].LOADEDSTATE) input.overlay = &state.FUSEDVOL[0];
    // The trackbar counts from 1 and frames from 0, so position 1 loads frame 0.
    input.frame = state.VPTrack[0] - 1;
    input.threshold = state.LOWDISPTHR[0];
    input.fastDisplay = state.DSPFASTSTATE;
    input.threads = state.NBCPU;
    volume->loadVoxels("", input);
    volume->setDisplayWindow(low, high);
    volume->applyWindow(state.VPLut[0], state.VPOpac[0], state.VPOpacMax[0], state.NBCPU);
}

QImage GlScene::paint() {
    // The spy must exist before update(), or a swap could go unnoticed. After ten seconds without
    // one the test is marked failed, but the picture is still taken.
    QSignalSpy painted(view.get(), &QOpenGLWidget::frameSwapped);
    view->update();
    EXPECT_TRUE(painted.wait(10000)) << "the view did not paint";
    return SCREENSHOT(*view);
}

}  // namespace qv::gpu::testing
