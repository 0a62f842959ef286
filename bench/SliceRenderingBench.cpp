// Viewport pictures of a 512 x 512 x 600 CT-like slot, each one finished as the viewer shows
// it (windowed, resampled, labelled). Goals: an annotated 768-pixel transversal slice under
// 15 ms, a sagittal maximum slab of 41 slices under 60 ms, a fast-display frame under 5 ms.
// Stored images as an "O" viewport shows them, labelled, file read included: a 512 x 512 CT
// slice under 15 ms, a 2048 x 2048 film at zoom 1 and at zoom 2 under 40 ms.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "common/DicomWriter.h"
#include "viewer/render/SliceRenderer.h"

namespace {

// Sets up one offscreen viewer with a synthetic volume in slot 0 and times the pictures its
// renderer makes. The benchmarks share this object, built on first use outside the timed loops, so
// each case sets the viewer fields it depends on before it starts drawing. Volume cases go through
// render, which draws a slice or slab from memory; stored-image cases go through renderStored,
// which first writes a file and then times reading and drawing it. Members are destroyed in
// reverse order, so the renderer goes before the viewer it refers to, and the application outlives
// both.
struct Bench {
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<qv::ViewerState> viewer = std::make_unique<qv::ViewerState>();
    std::unique_ptr<qv::SliceRenderer> renderer;

    Bench() {
        // Qt picks its platform while the application object is constructed, so the variable must
        // be set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps referring to argc and argv for its whole life, so they are static
        // rather than locals of this constructor.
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
        // One pointer walks the whole volume, so the loops must keep x innermost and z outermost
        // to match the allocation of 600 x 512 x 512.
        int16_t* p = v.DATA.data();
        for (int z = 0; z < 600; ++z)
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 512; ++x) {
                    // A cylinder of radius 200 pixels along z, with air at -1000 around it.
                    // Inside, values run from 20 to 99: at x = 256, y = 256, z = 0 the sum is
                    // 2560, a multiple of 80, which gives 20.
                    const int dx = x - 256, dy = y - 256;
                    *p++ = static_cast<int16_t>(dx * dx + dy * dy < 200 * 200 ? 20 + (x * 7 + y * 3 + z) % 80 : -1000);
                }
        v.MINMOYMAXVAL = {-1000, 0, 100};
        v.LOADEDSTATE = true;
        // The threshold lies below the lowest voxel value, -1000.
        viewer->LOWDISPTHR[0] = -2000;
        viewer->ANOTATESTATE = 2;
        renderer = std::make_unique<qv::SliceRenderer>(*viewer, QV_APP_DIR);
    }

    // A stored grey image of side x side pixels with a fine texture, in the bench's folder.
    QTemporaryDir folder;
    std::string storedImage(int side) {
        qv::DICOMdata d;
        d.LITTLE_ENDIAN_ = 1;
        d.MODALITY = "CT";
        d.XYZDIM[1] = d.XYZDIM[2] = side;
        d.XYZDIM[3] = 1;
        d.XYZMM[1] = d.XYZMM[2] = d.XYZMM[3] = 0.5;
        d.XYZXYZ[1] = d.XYZXYZ[5] = 1;
        d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = 16;
        d.SAMPLESPERPIXEL = 1;
        d.FRAMES = 1;
        d.WINDOWCENTER = 40;
        d.WINDOWWIDTH = 400;
        // Two bytes per pixel: 524,288 for a side of 512 and 8,388,608 for 2048.
        d.IMAGESZ = side * side * 2;
        std::vector<uint8_t> pixels(static_cast<size_t>(d.IMAGESZ));
        for (size_t k = 0; k < pixels.size(); k += 2) {
            // k counts bytes, so k / 2 is the pixel number. Pixel 43 gives 301 % 300 = 1; the
            // value is then stored low byte first, as LITTLE_ENDIAN_ declares.
            const auto v = static_cast<uint16_t>((k / 2 * 7) % 300);
            pixels[k] = static_cast<uint8_t>(v & 0xFF);
            pixels[k + 1] = static_cast<uint8_t>(v >> 8);
        }
        // The name depends on the side alone, so the two 2048 cases write to the same path, one
        // after the other.
        const std::string path = folder.filePath(QStringLiteral("stored%1.dcm").arg(side)).toStdString();
        int32_t size = 0;
        qv::WRITE_DICOM(path, d, size, true, pixels);
        return path;
    }
};

Bench& bench() {
    static Bench b;  // one 300 MB slot for every case
    return b;
}

void render(benchmark::State& state, qv::ViewportOrientation plane, qv::DisplayMode mode, int thick, int slice,
            bool fast) {
    Bench& b = bench();
    // These settings stay in the shared viewer after a case ends, so all three are written each
    // time; a case that left one out would inherit it from whichever ran before.
    b.viewer->DISPMODE[0] = mode;
    b.viewer->SLDTHICK[0] = thick;
    b.viewer->DSPFASTSTATE = fast;
    for (auto _ : state) {
        // A new image per iteration keeps the cost of allocating the picture inside the
        // measurement.
        QImage picture;
        b.renderer->DisplayVol(0, plane, slice, picture, fast);
        benchmark::DoNotOptimize(picture.constBits());
    }
    // A rate counter is divided by the measured seconds: 100 iterations in 0.5 s show as 200
    // frames/s.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

using qv::DisplayMode;
using qv::ViewportOrientation;

void BM_AnnotatedTransversalSlice(benchmark::State& s) {
    render(s, ViewportOrientation::Transversal, DisplayMode::Mean, 0, 300, false);
}
// The thickness counts slices on either side of the middle one: 10 gives 2 * 10 + 1 = 21, and 20
// in the sagittal case gives 41.
void BM_TransversalMeanSlab21(benchmark::State& s) {
    render(s, ViewportOrientation::Transversal, DisplayMode::Mean, 10, 300, false);
}
void BM_SagittalMaximumSlab41(benchmark::State& s) {
    render(s, ViewportOrientation::Sagittal, DisplayMode::Maximum, 20, 256, false);
}
void BM_FastDisplayFrame(benchmark::State& s) { render(s, ViewportOrientation::Transversal, DisplayMode::Mean, 0, 300, true); }

void renderStored(benchmark::State& state, int side, float zoom) {
    Bench& b = bench();
    // Written before the loop, so the timing covers reading the file but not making it.
    const std::string file = b.storedImage(side);
    b.viewer->DSPFASTSTATE = false;
    // The zoom is set at index 1, the same index that is passed to dcmfiletobgra below; the volume
    // stays in slot 0.
    b.viewer->VARZOOMVAL[1] = zoom;
    for (auto _ : state) {
        QImage picture;
        // An empty string means the picture was drawn; other text ends the case as an error.
        if (!b.renderer->dcmfiletobgra(file, picture, 1).empty()) state.SkipWithError("the file was not drawn");
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StoredSlice(benchmark::State& s) { renderStored(s, 512, 1); }
void BM_LargeStoredImage(benchmark::State& s) { renderStored(s, 2048, 1); }
void BM_LargeStoredImageZoom2(benchmark::State& s) { renderStored(s, 2048, 2); }

}  // namespace

BENCHMARK(BM_AnnotatedTransversalSlice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransversalMeanSlab21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SagittalMaximumSlab41)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastDisplayFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredSlice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeStoredImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeStoredImageZoom2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
