// A knob drag in the viewer window on Qt's offscreen platform: every step sets the slider's
// position, which runs the viewport's change event (render) and repaints the image at once.
// Goals: at least 60 steps a second in fast display for transversal and sagittal planes of a
// 512 x 512 x 600 slot, at least 30 for stored 512 x 512 files (one file read per step), and
// the release's full render with its repaint under 30 ms. A zoom drag in the border of a view
// turned by 30 degrees: at least 60 moves a second (one quick render and repaint each). The
// multi-series geometry: a drag through the slot zoomed 2 and turned 30 degrees at least 30
// steps a second in full display; with reference lines on over four selected viewports a step
// costs at most twice one refresh of all eight viewports, both measured in the same run. A
// right drag in the image (window steps) in "T", in "S" and over a 41-slice sagittal maximum
// slab: at least 30 moves a second (two fast renders and a repaint each). The distance tool's
// rubber line and the zoom glass on a 768-pixel picture: at least 100 moves a second each.
// The contour tools, one run each: the release of a "V" contour on a 512 x 512 plane (mask,
// statistics, label) under 50 ms, "I" through the 512 x 512 x 600 slot under 500 ms, the region
// time curve over 40 frames of a 256 x 256 x 20 slot under 100 ms.
// The curve plot of a 40-frame curve over a 768-pixel picture under 150 ms; a slice-run
// capture (Ctrl+Shift+click with the cursor tool) at full quality at least 30 pictures a second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "bench/BenchViewer.h"
#include "common/DicomWriter.h"
#include "viewer/render/SliceAnnotation.h"
#include "viewer/ContourTool.h"
#include "viewer/CursorTool.h"
#include "viewer/CurvePlot.h"
#include "viewer/DistanceTool.h"
#include "viewer/FilmInterface.h"
#include "viewer/GpuViewFactory.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportMouse.h"
#include "viewer/ViewportPanel.h"
#include "viewer/ZoomGlass.h"
#include "viewer/core/geometry/ContourMask.h"

namespace {

constexpr int kSide = 512, kSlices = 600, kFiles = 60;

struct Bench : qv::bench::BenchViewer<qv::StubGpuViewFactory> {
    Bench() {
        qv::loadAnnotationFont(QStringLiteral(QV_APP_DIR));
        fillSlot();
        writeFiles();
        createViewer();
        viewer->setWindowState(Qt::WindowNoState);
        viewer->show();
        QApplication::processEvents();
    }

    void fillSlot(int k = 0, int side = kSide, int slices = kSlices) {
        qv::VolumeData& v = state->VISUALVOL[k];
        v.XDIM = side; v.YDIM = side; v.ZDIM = slices; v.TDIM = 1;
        v.XMM = v.YMM = 0.7f * kSide / side; v.ZMM = 0.6f * kSlices / slices;
        v.XYZXYZ[1] = v.XYZXYZ[5] = 1;
        v.ORIGORIENT = qv::SliceOrientation::Transversal;
        v.CENTERWIDTH = 40; v.WINDOWWIDTH = 400;
        v.PNAME = "BENCH^PATIENT"; v.STDATE = "20240101"; v.SERNAME = "CT HEAD";
        v.MODALITY = "CT";
        v.DATA.allocate(slices, side, side);
        int16_t* p = v.DATA.data();
        const int c = side / 2, r = side * 200 / kSide;
        for (int z = 0; z < slices; ++z)
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const int dx = x - c, dy = y - c;
                    *p++ = static_cast<int16_t>(dx * dx + dy * dy < r * r ? 20 + (x * 7 + y * 3 + z) % 80 : -1000);
                }
        v.LOADEDSTATE = true;
        state->LOWDISPTHR[k] = -2000;
    }

    // Stored 512 x 512 CT files for the as-stored drag.
    void writeFiles() {
        std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 2);
        for (int i = 0; i < kFiles; ++i) {
            qv::DICOMdata d;
            d.LITTLE_ENDIAN_ = 1;
            d.PATIENTNAME = "BENCH^PATIENT";
            d.MODALITY = "CT";
            d.SERIESNUM = 1;
            d.IMAGENUM = i + 1;
            d.XYZLOC[3] = i;
            d.XYZXYZ[1] = 1;
            d.XYZXYZ[5] = 1;
            d.XYZDIM[1] = kSide;
            d.XYZDIM[2] = kSide;
            d.XYZDIM[3] = 1;
            d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = 16;
            d.SAMPLESPERPIXEL = 1;
            d.FRAMES = 1;
            d.WINDOWCENTER = 40;
            d.WINDOWWIDTH = 400;
            d.IMAGESZ = static_cast<int32_t>(pixels.size());
            for (size_t k = 0; k < pixels.size(); k += 2) {
                const auto v = static_cast<uint16_t>((k / 2 * 7 + static_cast<size_t>(i)) % 200);
                pixels[k] = static_cast<uint8_t>(v & 0xFF);
                pixels[k + 1] = static_cast<uint8_t>(v >> 8);
            }
            const std::string path = (folder.path() + QStringLiteral("/f%1.dcm").arg(i, 3, 10, QLatin1Char('0'))).toStdString();
            int32_t size = 0;
            qv::WRITE_DICOM(path, d, size, true, pixels);
            state->VFRMFILESLST[0].push_back(path);
        }
    }

    // Viewport 1 in the orientation, its slider over the axis, the drag's switches on.
    qv::SliceSlider& prepare(const char* orientation, double max) {
        qv::ViewportPanel& p = viewer->viewport(0);
        state->setOrientation(0, static_cast<qv::ViewportOrientation>(orientation[0]));
        p.VimgSld->setMaximum(max);
        state->DSPFASTSTATE = true;
        state->ANOTATESTATE = 0;
        return *p.VimgSld;
    }
};

// Made by the first benchmark that runs, and gone before the application.
std::unique_ptr<Bench> scene;

Bench& bench() {
    if (!scene) scene = std::make_unique<Bench>();
    return *scene;
}

void drag(benchmark::State& s, const char* orientation, double max) {
    qv::SliceSlider& slider = bench().prepare(orientation, max);
    double position = 0;
    for (auto _ : s) {
        position = position + 1 > max ? 0 : position + 1;
        slider.setPosition(position);
    }
    s.counters["steps/s"] = benchmark::Counter(static_cast<double>(s.iterations()), benchmark::Counter::kIsRate);
}

void BM_FastDragTransversal(benchmark::State& s) { drag(s, "T", kSlices - 1); }
void BM_FastDragSagittal(benchmark::State& s) { drag(s, "S", kSide - 1); }
void BM_FastDragStoredFiles(benchmark::State& s) { drag(s, "O", kFiles - 1); }

// The release: switches back to full quality and labels, one render and repaint.
void BM_ReleaseFullRender(benchmark::State& s) {
    Bench& b = bench();
    b.prepare("T", kSlices - 1).setPosition(300);
    for (auto _ : s) {
        b.state->DSPFASTSTATE = false;
        b.state->ANOTATESTATE = 2;
        b.viewer->VimgSldChange(0);
    }
}

// Right-drag moves in the left border strip of a transversal view turned by 30 degrees.
void BM_BorderZoomDragTurned(benchmark::State& s) {
    Bench& b = bench();
    b.prepare("T", kSlices - 1).setPosition(300);
    b.state->VARROTVAL[0] = 30;
    b.viewer->VPanelMouseDown(0, Qt::RightButton, {}, QPoint(16, 300));
    int y = 300, step = -1;
    for (auto _ : s) {
        // Up and back down, so the zoom stays near 1.
        if (y == 280 || y == 300) step = -step;
        y -= step;
        b.viewer->VPanelMouseMove(0, Qt::RightButton, {}, QPoint(16, y));
    }
    b.viewer->VPanelMouseUp(0, Qt::RightButton, {}, QPoint(16, y));
    b.state->VARROTVAL[0] = 0;
    s.counters["moves/s"] = benchmark::Counter(static_cast<double>(s.iterations()), benchmark::Counter::kIsRate);
}

// A full-display drag through viewport 1 zoomed 2 and turned 30 degrees.
void BM_ZoomedTurnedDragFullDisplay(benchmark::State& s) {
    Bench& b = bench();
    qv::SliceSlider& slider = b.prepare("T", kSlices - 1);
    b.state->DSPFASTSTATE = false;
    b.state->ANOTATESTATE = 2;
    b.state->VARZOOMVAL[0] = 2;
    b.state->VARROTVAL[0] = 30;
    double position = 0;
    for (auto _ : s) {
        position = position + 1 > kSlices - 1 ? 0 : position + 1;
        slider.setPosition(position);
    }
    s.counters["steps/s"] = benchmark::Counter(static_cast<double>(s.iterations()), benchmark::Counter::kIsRate);
    b.state->VARZOOMVAL[0] = 1;
    b.state->VARROTVAL[0] = 0;
}

// Alternately a step of viewport 1 with reference lines on over viewports 1 to 4 (the others
// show 256 x 256 x 300 slots sagittal, coronal and transversal) and a refresh of all eight
// without lines, in full display; the counters give the mean of each and their ratio.
void BM_ReferenceLineStepAgainstRefresh(benchmark::State& s) {
    using Clock = std::chrono::steady_clock;
    Bench& b = bench();
    qv::SliceSlider& slider = b.prepare("T", kSlices - 1);
    b.state->DSPFASTSTATE = false;
    b.state->ANOTATESTATE = 2;
    const char* letters[] = {"S", "C", "T"};
    for (int k = 1; k < 4; ++k) {
        if (!b.state->VISUALVOL[k].LOADEDSTATE) b.fillSlot(k, 256, 300);
        qv::ViewportPanel& p = b.viewer->viewport(k);
        b.state->setOrientation(k, static_cast<qv::ViewportOrientation>(letters[k - 1][0]));
        p.VimgSld->setMaximum(255);
        p.VimgSld->setPosition(100);
    }
    for (int k = 0; k < 4; ++k) b.viewer->viewport(k).setBevelColour(qv::kBevelBlue);
    QToolButton* lines = b.viewer->findChild<QToolButton*>(QStringLiteral("VisualRefBtn"));
    lines->click();
    double position = 0, stepSeconds = 0, refreshSeconds = 0;
    for (auto _ : s) {
        position = position + 1 > kSlices - 1 ? 0 : position + 1;
        const auto t0 = Clock::now();
        slider.setPosition(position);
        const auto t1 = Clock::now();
        b.state->REFLINESTATE = false;
        b.viewer->refreshvisualfrm();
        b.state->REFLINESTATE = true;
        const auto t2 = Clock::now();
        stepSeconds += std::chrono::duration<double>(t1 - t0).count();
        refreshSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(s.iterations());
    s.counters["step ms"] = stepSeconds / n * 1000;
    s.counters["refresh ms"] = refreshSeconds / n * 1000;
    s.counters["step/refresh"] = refreshSeconds > 0 ? stepSeconds / refreshSeconds : 0;
    lines->click();
    for (int k = 0; k < 4; ++k) b.viewer->viewport(k).setBevelColour(qv::kBevelGrey);
}

// Right-drag moves in the image: a window step, a direct render and the change event each.
void windowDrag(benchmark::State& s, const char* orientation, double max, int32_t thickness, qv::DisplayMode mode) {
    Bench& b = bench();
    b.prepare(orientation, max).setPosition(max / 2);
    b.state->SLDTHICK[0] = thickness;
    b.state->DISPMODE[0] = mode;
    qv::ViewportMouse& mouse = b.viewer->mouse();
    mouse.press(0, Qt::RightButton, {}, QPoint(200, 200));
    int x = 200, step = -1;
    for (auto _ : s) {
        if (x == 180 || x == 200) step = -step;
        x -= step;
        mouse.move(0, Qt::RightButton, {}, QPoint(x, 200));
    }
    mouse.release(0, Qt::RightButton, {}, QPoint(x, 200));
    b.state->SLDTHICK[0] = 0;
    b.state->DISPMODE[0] = qv::DisplayMode::Mean;
    s.counters["moves/s"] = benchmark::Counter(static_cast<double>(s.iterations()), benchmark::Counter::kIsRate);
}

void BM_WindowDragTransversal(benchmark::State& s) { windowDrag(s, "T", kSlices - 1, 0, qv::DisplayMode::Mean); }
void BM_WindowDragSagittal(benchmark::State& s) { windowDrag(s, "S", kSide - 1, 0, qv::DisplayMode::Mean); }
void BM_WindowDragSagittalMaximumSlab(benchmark::State& s) {
    windowDrag(s, "S", kSide - 1, 20, qv::DisplayMode::Maximum);
}

// Left drags of a panel tool over a full-quality 768-pixel picture of viewport 1: each move
// copies the press-time picture, draws the rubber line or the glass and repaints at once.
void toolDrag(benchmark::State& s, QChar letter) {
    Bench& b = bench();
    b.prepare("T", kSlices - 1).setPosition(300);
    b.state->DSPFASTSTATE = false;
    b.state->ANOTATESTATE = 2;
    qv::ViewportMouse& mouse = b.viewer->mouse();
    if (letter == u'D') mouse.setTool(letter, std::make_unique<qv::DistanceTool>(*b.viewer, *b.renderer));
    if (letter == u'G') mouse.setTool(letter, std::make_unique<qv::ZoomGlass>(*b.viewer));
    qv::ViewportPanel& p = b.viewer->viewport(0);
    b.state->setTool(0, letter.toLatin1());
    const int w = p.VisualImg->width(), h = p.VisualImg->height();
    mouse.press(0, Qt::LeftButton, {}, QPoint(w / 4, h / 4));
    if (p.VisualImg->picture().width() != 768) s.SkipWithError("the picture is not at full quality");
    int x = w / 4, step = 1;
    for (auto _ : s) {
        if (x <= w / 4 || x >= 3 * w / 4) step = -step;
        x -= step;
        mouse.move(0, Qt::LeftButton, {}, QPoint(x, h / 2));
    }
    mouse.release(0, Qt::LeftButton, {}, QPoint(x, h / 2));
    b.state->setTool(0, 'U');
    s.counters["moves/s"] = benchmark::Counter(static_cast<double>(s.iterations()), benchmark::Counter::kIsRate);
}

void BM_DistanceRubberLine(benchmark::State& s) { toolDrag(s, u'D'); }
void BM_ZoomGlassMoves(benchmark::State& s) { toolDrag(s, u'G'); }

// A freehand contour on viewport 1's image with the letter: the press and a circle of 400 moves
// (not timed), then the release, timed alone.
double contourRelease(Bench& b, const char* letter, Qt::KeyboardModifiers keys = {}) {
    using Clock = std::chrono::steady_clock;
    qv::ViewportPanel& p = b.viewer->viewport(0);
    b.state->setTool(0, letter[0]);
    const QPoint centre(p.VisualImg->width() / 2, p.VisualImg->height() / 2);
    const double radius = 0.3 * std::min(p.VisualImg->width(), p.VisualImg->height());
    auto at = [&](int i) {
        const double a = i * 2 * 3.141592653589793 / 400;
        return centre + QPoint(static_cast<int>(radius * std::cos(a)), static_cast<int>(radius * std::sin(a)));
    };
    qv::ViewportMouse& mouse = b.viewer->mouse();
    mouse.press(0, Qt::LeftButton, keys, at(0));
    for (int i = 1; i < 400; ++i) mouse.move(0, Qt::LeftButton, keys, at(i));
    const auto t0 = Clock::now();
    mouse.release(0, Qt::LeftButton, keys, at(0));
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The release of a "V" contour on a 512 x 512 plane: mask, statistics and label.
void BM_ContourReleaseMeasure(benchmark::State& s) {
    Bench& b = bench();
    qv::installContourTools(*b.viewer, *b.renderer);
    b.prepare("T", kSlices - 1).setPosition(300);
    b.state->DSPFASTSTATE = false;
    b.state->ANOTATESTATE = 2;
    b.viewer->VimgSldChange(0);
    double seconds = 0;
    for (auto _ : s) seconds += contourRelease(b, "V");
    s.counters["release ms"] = seconds / static_cast<double>(s.iterations()) * 1000;
}

// "I" through the 512 x 512 x 600 slot: the release (stripping, render, rebuild of the 3D copy)
// and, on its own, the stripping of the same mask.
void BM_ContourVolumeStripping(benchmark::State& s) {
    using Clock = std::chrono::steady_clock;
    Bench& b = bench();
    qv::installContourTools(*b.viewer, *b.renderer);
    b.prepare("T", kSlices - 1).setPosition(300);
    b.viewer->VimgSldChange(0);
    double release = 0, strip = 0;
    for (auto _ : s) {
        release += contourRelease(b, "I");
        const qv::PlaneMask mask = qv::rasterizeContour({{100, 100}, {400, 120}, {380, 420}, {90, 380}}, kSide, kSide);
        const auto t0 = Clock::now();
        qv::stripByContour(b.state->VISUALVOL[0], qv::ViewportOrientation::Transversal, 300, mask,
                           qv::StripSide::Inside, qv::StripReach::WholeVolume);
        strip += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const double n = static_cast<double>(s.iterations());
    s.counters["release ms"] = release / n * 1000;
    s.counters["strip ms"] = strip / n * 1000;
}

// The curve plot's fonts, copied into the benchmark's application folder.
void copyPlotFonts(Bench& b) {
    QDir().mkpath(b.folder.path() + QStringLiteral("/DataBase"));
    for (const char* font : {qv::kCurveLabelFont, qv::kCurveTitleStandInFont})
        QFile::copy(QStringLiteral(QV_APP_DIR "/") + QLatin1String(font),
                    b.folder.path() + QStringLiteral("/") + QLatin1String(font));
}

// The region time curve over 40 frames of a 256 x 256 x 20 slot, the region a disc of 160
// voxels across: the curve alone, and the release of an Alt "V" contour that plots it (with
// the plot's fonts in the application folder).
void BM_RegionCurve(benchmark::State& s) {
    using Clock = std::chrono::steady_clock;
    Bench& b = bench();
    qv::installContourTools(*b.viewer, *b.renderer);
    copyPlotFonts(b);
    b.fillSlot(4, 256, 20 * 40);
    std::swap(b.state->VISUALVOL[0], b.state->VISUALVOL[4]);
    qv::VolumeData& v = b.state->VISUALVOL[0];
    v.ZDIM = 20;
    v.TDIM = 40;
    b.prepare("T", 19).setPosition(10);
    b.state->DSPFASTSTATE = false;
    b.state->ANOTATESTATE = 2;
    b.viewer->VimgSldChange(0);
    std::vector<qv::Point2D> disc;
    for (int i = 0; i < 360; ++i)
        disc.push_back({128 + 80 * std::cos(i * 3.141592653589793 / 180), 128 + 80 * std::sin(i * 3.141592653589793 / 180)});
    const qv::PlaneMask mask = qv::rasterizeContour(disc, 256, 256);
    double curve = 0, release = 0;
    for (auto _ : s) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(qv::regionCurve(v, qv::ViewportOrientation::Transversal, 10, mask));
        curve += std::chrono::duration<double>(Clock::now() - t0).count();
        release += contourRelease(b, "V", Qt::AltModifier);
    }
    const double n = static_cast<double>(s.iterations());
    s.counters["curve ms"] = curve / n * 1000;
    s.counters["Alt release ms"] = release / n * 1000;
    std::swap(b.state->VISUALVOL[0], b.state->VISUALVOL[4]);
}

// The curve plot of a 40-frame time curve over a 768-pixel picture, in the fonts of the
// application folder.
void BM_PlotCurveFortyFrames(benchmark::State& s) {
    Bench& b = bench();
    copyPlotFonts(b);
    std::vector<float> curve;
    for (int t = 0; t < 40; ++t) curve.push_back(100 + 900 * std::exp(-static_cast<float>((t - 12) * (t - 12)) / 30));
    QImage picture(768, 768, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(60, 60, 60));
    for (auto _ : s) {
        QImage plot = picture;
        b.viewer->curvePlot().PlotCurve(curve, QStringLiteral("Signal to Time"), plot, 0, false);
        benchmark::DoNotOptimize(plot.constBits());
    }
    qv::ClearVoi(b.state->VISUALVOL[0]);
}

// A film that counts what it is handed and keeps none of it.
struct CountingFilm : qv::FilmInterface {
    int32_t held = 0;
    void FilmAddPicture(const QImage&, int) override { ++held; }
    int32_t FILMPOS() const override { return held; }
    void showOrHideFilming() override {}
};

// Ctrl+Shift+click with the cursor tool 60 slices before the end of the transversal
// 512 x 512 x 600 slot in full display: one picture per slice, each rendered at full quality.
void BM_SliceRunCapture(benchmark::State& s) {
    Bench& b = bench();
    qv::SliceSlider& slider = b.prepare("T", kSlices - 1);
    b.state->DSPFASTSTATE = false;
    b.state->ANOTATESTATE = 2;
    CountingFilm film;
    qv::ViewportMouse& mouse = b.viewer->mouse();
    mouse.setTool(u'U', std::make_unique<qv::CursorTool>(*b.viewer, film));
    // The contour benchmarks before this one leave their own letter on the button.
    b.state->setTool(0, 'U');
    const Qt::KeyboardModifiers keys = Qt::ControlModifier | Qt::ShiftModifier;
    double pictures = 0;
    for (auto _ : s) {
        slider.setPosition(kSlices - 60);
        film.held = 0;
        mouse.press(0, Qt::LeftButton, keys, QPoint(200, 200));
        mouse.release(0, Qt::LeftButton, keys, QPoint(200, 200));
        pictures += film.held;
    }
    mouse.setTool(u'U', nullptr);
    s.counters["pictures/s"] = benchmark::Counter(pictures, benchmark::Counter::kIsRate);
}
}  // namespace

BENCHMARK(BM_FastDragTransversal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FastDragSagittal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FastDragStoredFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReleaseFullRender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BorderZoomDragTurned)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZoomedTurnedDragFullDisplay)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceLineStepAgainstRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowDragTransversal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowDragSagittal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowDragSagittalMaximumSlab)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DistanceRubberLine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZoomGlassMoves)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContourReleaseMeasure)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ContourVolumeStripping)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RegionCurve)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlotCurveFortyFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SliceRunCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scene.reset();
    return 0;
}
