// Memory of one viewport under Xvfb and Mesa's software renderer, against the raw voxels of its
// series (2 bytes a voxel): a CT series of files opened into viewport 1 and drawn in 2D, then
// shown as "CT Angio VR" to its first finished frame. Each size runs in a child process of its
// own, so that one's pages do not count in the other's figures; the series files are written to
// a temporary folder and removed afterwards. Resident memory is read from /proc (VmRSS, and
// VmHWM reset through clear_refs before each step), less what the window held before the load,
// which load on the machine does not move; the renderer is started on another viewport's
// placeholder volume first, so that its own start is not counted. Goals: a 2D viewport at most 2x its raw data; a VR
// view at most 8x at its peak and 5x kept after its first picture (the software renderer keeps
// its own texture copies in the process).
//
// Usage: ViewportMemoryBench [512|1024]; both sizes, one after the other, without an argument.
// With QV_MEMORY_BENCH_PICTURE set to a folder, the first VR picture is saved there.
#include <QApplication>
#include <QOpenGLVersionFunctionsFactory>
#include <QOpenGLWidget>
#include <QSignalSpy>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench/BenchViewer.h"
#include "bench/ProcessMemory.h"
#include "common/DicomWriter.h"
#include "gpu/GlUtilities.h"
#include "viewer/GpuViewFactory.h"
#include "viewer/GpuViewports.h"

namespace {

using qv::bench::resetPeak;
using qv::bench::statusBytes;

struct SeriesSize {
    const char* name;
    int32_t columns, rows, slices;
    double rawBytes() const { return 2.0 * columns * rows * slices; }
};

constexpr SeriesSize kSizes[] = {{"512", 512, 512, 600}, {"1024", 1024, 1024, 400}};

// A CT-like pattern: air around a cylinder of soft tissue holding a brighter rod.
std::vector<std::string> writeSeries(const std::filesystem::path& folder, const SeriesSize& size) {
    std::vector<std::string> files;
    std::vector<uint8_t> pixels(static_cast<size_t>(size.columns) * size.rows * 2);
    for (int z = 0; z < size.slices; ++z) {
        for (int y = 0; y < size.rows; ++y)
            for (int x = 0; x < size.columns; ++x) {
                const double dx = (x - size.columns / 2.0) / size.columns, dy = (y - size.rows / 2.0) / size.rows;
                const double r = dx * dx + dy * dy;
                const int v = r < 0.01 ? 1300 + (x + z) % 40 : r < 0.16 ? 1040 + (x * 7 + y * 3 + z) % 60 : 24;
                const size_t k = (static_cast<size_t>(y) * size.columns + x) * 2;
                pixels[k] = static_cast<uint8_t>(v & 0xFF);
                pixels[k + 1] = static_cast<uint8_t>(v >> 8);
            }
        qv::DICOMdata d;
        d.LITTLE_ENDIAN_ = 1;
        d.PATIENTNAME = "MEMORY^BENCH";
        d.MODALITY = "CT";
        d.SERIESNUM = 1;
        d.IMAGENUM = z + 1;
        d.XYZLOC[3] = static_cast<float>(z);
        d.XYZXYZ[1] = 1;
        d.XYZXYZ[5] = 1;
        d.XYZDIM[1] = size.columns;
        d.XYZDIM[2] = size.rows;
        d.XYZDIM[3] = 1;
        d.XYZMM[1] = d.XYZMM[2] = 0.7;
        d.XYZMM[3] = 1;
        d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = 16;
        d.SAMPLESPERPIXEL = 1;
        d.FRAMES = 1;
        d.INTENSCALE = 1;
        d.INTENINTERCEPT = -1024;
        d.WINDOWCENTER = 40;
        d.WINDOWWIDTH = 400;
        d.IMAGESZ = static_cast<int32_t>(pixels.size());
        char name[32];
        std::snprintf(name, sizeof name, "ct%04d.dcm", z);
        const std::string path = (folder / name).string();
        int32_t written = 0;
        if (!qv::WRITE_DICOM(path, d, written, true, pixels)) {
            std::cerr << "cannot write " << path << "\n";
            return {};
        }
        files.push_back(path);
    }
    return files;
}

void report(const char* step, double bytes, double raw, double goal) {
    std::printf("  %-28s %7.2f GiB  %5.2fx raw  (goal <= %.0fx: %s)\n", step, bytes / (1 << 30), bytes / raw, goal,
                bytes / raw <= goal ? "met" : "MISSED");
}

int measure(int argc, char** argv, const SeriesSize& size, const std::vector<std::string>& files) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("VISTRELGL_DIR", QV_APP_DIR "/Resources");
    QApplication app(argc, argv);
    qv::bench::BenchViewer<qv::CoreProfileViewFactory> b;
    b.createViewer();
    b.viewer->show();
    if (!QTest::qWaitForWindowExposed(b.viewer.get())) std::cerr << "the viewer was not shown\n";
    QCoreApplication::processEvents();

    // The renderer's own start (the driver, compiled shaders) belongs to the program, not to a
    // viewport: it is made on viewport 2's placeholder volume before the baseline.
    auto* warm = static_cast<QOpenGLWidget*>(b.viewer->VIEWGPU(1));
    QSignalSpy warmed(warm, &QOpenGLWidget::frameSwapped);
    b.viewer->gpuViewports().applyPreset(qv::VrPreset::CtAngio, 1);
    if (!warmed.wait(600000)) std::cerr << "the placeholder did not paint\n";
    QCoreApplication::processEvents();

    const double raw = size.rawBytes();
    const double before = statusBytes("VmRSS:");
    resetPeak();
    b.viewer->openSeries({QString::fromStdString(files.front())});
    QCoreApplication::processEvents();
    if (!b.state->VISUALVOL[0].LOADEDSTATE) {
        std::cerr << "the series did not load\n";
        return 1;
    }
    std::printf("%s x %s x %d CT, raw %.2f GiB (window before the load: %.2f GiB resident)\n", size.name, size.name,
                size.slices, raw / (1 << 30), before / (1 << 30));
    report("2D viewport, peak", statusBytes("VmHWM:") - before, raw, 2);
    report("2D viewport, kept", statusBytes("VmRSS:") - before, raw, 2);

    auto* view = static_cast<QOpenGLWidget*>(b.viewer->VIEWGPU(0));
    resetPeak();
    QSignalSpy painted(view, &QOpenGLWidget::frameSwapped);
    b.viewer->gpuViewports().applyPreset(qv::VrPreset::CtAngio, 0);
    if (!painted.wait(600000)) std::cerr << "the view did not paint\n";
    view->makeCurrent();
    QOpenGLVersionFunctionsFactory::get<qv::gpu::GlFunctions>(view->context())->glFinish();
    QCoreApplication::processEvents();
    report("VR view, peak", statusBytes("VmHWM:") - before, raw, 8);
    report("VR view, kept after picture", statusBytes("VmRSS:") - before, raw, 5);
    // The first picture, for comparing two builds: QV_MEMORY_BENCH_PICTURE names a folder.
    if (const QString folder = qEnvironmentVariable("QV_MEMORY_BENCH_PICTURE"); !folder.isEmpty())
        qv::gpu::SCREENSHOT(*view).save(folder + QStringLiteral("/vr-%1.png").arg(QLatin1String(size.name)));
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::cout << "ViewportMemoryBench: no X display (run it under xvfb-run); nothing measured\n";
        return 0;
    }
    const std::string only = argc > 1 ? argv[1] : "";
    int failures = 0;
    for (const SeriesSize& size : kSizes) {
        if (!only.empty() && only != size.name) continue;
        char pattern[] = "/tmp/qv-viewport-memory-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return 1;
        const std::filesystem::path folder = pattern;
        const std::vector<std::string> files = writeSeries(folder, size);
        std::fflush(stdout);
        const pid_t child = files.empty() ? -1 : fork();
        if (child == 0) _exit(measure(argc, argv, size, files));
        int status = 1;
        if (child > 0) waitpid(child, &status, 0);
        failures += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::filesystem::remove_all(folder);
    }
    return failures == 0 ? 0 : 1;
}
