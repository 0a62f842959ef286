// A knob drag in the viewer window on Qt's offscreen platform: every step sets the slider's
// position, which runs the viewport's change event (render) and repaints the image at once.
// Goals: at least 60 steps a second in fast display for transversal and sagittal planes of a
// 512 x 512 x 600 slot, at least 30 for stored 512 x 512 files (one file read per step), and
// the release's full render with its repaint under 30 ms. A zoom drag in the border of a view
// turned by 30 degrees: at least 60 moves a second (one quick render and repaint each).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

#include "common/DicomWriter.h"
#include "manager/dialogs/Prompter.h"
#include "manager/render/SliceAnnotation.h"
#include "manager/render/SliceRenderer.h"
#include "viewer/GpuViewFactory.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportPanel.h"
#include "viewer/VisualFrm.h"

namespace {

constexpr int kSide = 512, kSlices = 600, kFiles = 60;

class SilentPrompter : public qv::Prompter {
public:
    void showMessage(const QString&) override {}
    bool askYesNo(const QString&, const QString&) override { return true; }
    std::optional<QString> askText(const QString&, const QString&, const QString& initial) override { return initial; }
};

struct Bench {
    std::unique_ptr<QApplication> app;
    QTemporaryDir folder;
    std::unique_ptr<qv::ViewerState> state = std::make_unique<qv::ViewerState>();
    qv::ViewportControls controls;
    qv::AsStoredSliceState shared;
    SilentPrompter prompter;
    qv::StubGpuViewFactory gpu;
    std::unique_ptr<qv::SliceRenderer> renderer;
    std::unique_ptr<qv::VisualFrm> viewer;

    Bench() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "ViewerBench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        qv::loadAnnotationFont(QStringLiteral(QV_APP_DIR));
        fillSlot();
        writeFiles();
        renderer = std::make_unique<qv::SliceRenderer>(*state, controls, shared, QV_APP_DIR);
        const QString app = folder.path() + QStringLiteral("/");
        viewer = std::make_unique<qv::VisualFrm>(*state, controls, *renderer, prompter, gpu, app, app);
        viewer->setWindowState(Qt::WindowNoState);
        viewer->show();
        QApplication::processEvents();
    }

    void fillSlot() {
        qv::VolumeData& v = state->VISUALVOL[0];
        v.XDIM = kSide; v.YDIM = kSide; v.ZDIM = kSlices; v.TDIM = 1;
        v.XMM = 0.7f; v.YMM = 0.7f; v.ZMM = 0.6f;
        v.ORIGORIENT = qv::SliceOrientation::Transversal;
        v.CENTERWIDTH = 40; v.WINDOWWIDTH = 400;
        v.PNAME = "BENCH^PATIENT"; v.STDATE = "20240101"; v.SERNAME = "CT HEAD";
        v.MODALITY = "CT";
        v.DATA.allocate(kSlices, kSide, kSide);
        int16_t* p = v.DATA.data();
        for (int z = 0; z < kSlices; ++z)
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    const int dx = x - 256, dy = y - 256;
                    *p++ = static_cast<int16_t>(dx * dx + dy * dy < 200 * 200 ? 20 + (x * 7 + y * 3 + z) % 80 : -1000);
                }
        v.LOADEDSTATE = true;
        state->LOWDISPTHR[0] = -2000;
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
        p.VPOrientBtn->setText(QLatin1String(orientation));
        p.VimgSld->setMaximum(max);
        state->DSPFASTSTATE = true;
        state->ANOTATESTATE = 0;
        return *p.VimgSld;
    }
};

Bench& bench() {
    static Bench b;
    return b;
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

}  // namespace

BENCHMARK(BM_FastDragTransversal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FastDragSagittal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FastDragStoredFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReleaseFullRender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BorderZoomDragTurned)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
