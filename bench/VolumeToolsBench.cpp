// Goals: "Revert in X" on a 512 x 512 x 300 slot (the copy out, the mirror, the write-back and
// the undo copy; the GPU rebuild is not timed) at most 6 times a copy of the voxels; a slide
// movie of 100 slices of a 512 x 512 series (frames read back, stamped and written; the
// encoder replaced by one that returns at once) at most 1.5 times the rendering of those
// slices alone, in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "SilentPrompter.h"
#include "TimingReporter.h"
#include "dialogs/FileChooser.h"
#include "dialogs/Prompter.h"
#include "viewer/render/SliceAnnotation.h"
#include "viewer/render/SliceRenderer.h"
#include "viewer/GpuViewFactory.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportPanel.h"
#include "viewer/VisualFrm.h"
#include "viewer/VolumeTools.h"
#include "viewer/core/state/SlotToolRun.h"

namespace {

// Slot benchmarks work on 512 x 512 x 300 = 78,643,200 voxels of 2 bytes, 150 MiB. kSlideSlices
// sets both the depth of the viewer's volume and the length of the rendering loop, so the two must
// stay tied.
constexpr int kSide = 512, kSlices = 300, kSlideSlices = 100;

// Turns v into a loaded slot, replacing its voxels and backup, and returns the same object.
qv::VolumeData& fill(qv::VolumeData& v, int slices) {
    v.XDIM = kSide, v.YDIM = kSide, v.ZDIM = slices, v.TDIM = 1;
    v.XMM = v.YMM = v.ZMM = 1;
    v.ORIGORIENT = v.SLICEORIENT = qv::SliceOrientation::Transversal;
    v.CENTERWIDTH = 40, v.WINDOWWIDTH = 400;
    v.MODALITY = "CT";
    v.DATA.allocate(slices, kSide, kSide);
    int16_t* p = v.DATA.data();
    // p advances without an index, so the loops must keep the order z, y, x given to allocate.
    // Values stay within -100 to 299: x = 1, y = 2, z = 3 gives 16 % 400 - 100 = -84.
    for (int z = 0; z < slices; ++z)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) *p++ = static_cast<int16_t>((x * 7 + y * 3 + z) % 400 - 100);
    // Taken after the loop, so that the backup holds the finished pattern.
    v.BCKDATA = v.DATA.deepCopy();
    v.LOADEDSTATE = true;
    return v;
}

void BM_CopyOfTheVoxels(benchmark::State& s) {
    qv::VolumeData slot;
    fill(slot, kSlices);
    // Allocated and zeroed before timing, so the first pass does not pay for fresh pages.
    std::vector<int16_t> target(slot.DATA.size());
    for (auto _ : s) {
        std::memcpy(target.data(), slot.DATA.data(), slot.DATA.size() * sizeof(int16_t));
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_CopyOfTheVoxels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RevertInXOnASlot(benchmark::State& s) {
    qv::VolumeData slot;
    fill(slot, kSlices);
    qv::VolumeToolValues values;
    // The slot is not refilled between passes: each starts from what the one before left in it.
    for (auto _ : s) benchmark::DoNotOptimize(qv::runToolOnSlot(slot, qv::VolumeTool::RevertX, values).changed);
}
BENCHMARK(BM_RevertInXOnASlot)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the last message, which tells whether the movie was made.
class SilentPrompter : public qv::bench::SilentPrompter {
public:
    void showMessage(const QString& text) override { last = text; }
    QString last;
};

// Answers the save question with a fixed path and declines the other two, so no dialog waits for a
// user.
class MovieChooser : public qv::FileChooser {
public:
    std::optional<QStringList> chooseFiles(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> chooseSaveFile(const QString&, const QString&, const QString&, const QString&,
                                          const QString&) override {
        return movie;
    }
    QString movie;
};

// Members are destroyed in reverse order: the viewer, then the renderer, then the state, prompter
// and factory they were built on, and the application last. Keep this order when adding members.
struct Viewer {
    std::unique_ptr<QApplication> app;
    QTemporaryDir folder;
    std::unique_ptr<qv::ViewerState> state = std::make_unique<qv::ViewerState>();
    SilentPrompter prompter;
    MovieChooser chooser;
    qv::StubGpuViewFactory gpu;
    std::unique_ptr<qv::SliceRenderer> renderer;
    std::unique_ptr<qv::VisualFrm> viewer;

    Viewer() {
        // Qt picks its platform plugin while the application is constructed, so this must come
        // first.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, which must outlive it; hence the
        // statics.
        static int argc = 1;
        static char name[] = "VolumeToolsBench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        qv::loadAnnotationFont(QStringLiteral(QV_APP_DIR));
        const QString root = folder.path() + QStringLiteral("/");
        // An encoder that writes a one-byte movie at once: the encoding is not timed.
        QDir().mkpath(root + QStringLiteral("bin"));
        QFile encoder(root + QStringLiteral("bin/ffmpeg"));
        encoder.open(QIODevice::WriteOnly);
        // The empty loop leaves the script's last argument in the variable last, and the script
        // writes to that path.
        encoder.write("#!/bin/sh\nfor last; do :; done\necho x > \"$last\"\n");
        encoder.close();
        encoder.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        chooser.movie = root + QStringLiteral("slide.mp4");
        renderer = std::make_unique<qv::SliceRenderer>(*state, QV_APP_DIR);
        viewer = std::make_unique<qv::VisualFrm>(*state, *renderer, prompter, gpu, root, root);
        viewer->setWindowState(Qt::WindowNoState);
        viewer->show();
        fill(state->VISUALVOL[0], kSlideSlices);
        // Below the lowest voxel value of the pattern, -100.
        state->LOWDISPTHR[0] = -2000;
        qv::ViewportPanel& p = viewer->viewport(0);
        state->setOrientation(0, qv::ViewportOrientation::Transversal);
        // Positions count from 0, so 100 slices end at 99.
        p.VimgSld->setMaximum(kSlideSlices - 1);
        p.setBevelColour(qv::kBevelBlue);
        viewer->volumeTools().setFileChooser(&chooser);
        // The tool is chosen once here; BM_SlideMovie then only repeats DOTOOLTASK.
        viewer->volumeTools().item(QStringLiteral("SlideMovieToolMn"))->trigger();
        QApplication::processEvents();
    }
};

// Made on first use and ended before main returns: Qt's windows must go before Qt's own
// exit-time clean-up.
std::unique_ptr<Viewer>& viewerHolder() {
    static std::unique_ptr<Viewer> v;
    return v;
}

// Both viewer benchmarks share this one instance, built outside their timed loops. A run filtered
// to the slot benchmarks never starts Qt.
Viewer& viewer() {
    if (!viewerHolder()) viewerHolder() = std::make_unique<Viewer>();
    return *viewerHolder();
}

void BM_RenderTheSlices(benchmark::State& s) {
    Viewer& v = viewer();
    qv::SliceSlider& slider = *v.viewer->viewport(0).VimgSld;
    for (auto _ : s)
        for (int z = 0; z < kSlideSlices; ++z) {
            // A slider already at z is not moved, so the handler is called directly and no slice
            // is left out. A pass ends at 99, so the next one reaches 0 through setPosition.
            if (slider.position() == z)
                v.viewer->VimgSldChange(0);
            else
                slider.setPosition(z);
        }
}
BENCHMARK(BM_RenderTheSlices)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SlideMovie(benchmark::State& s) {
    Viewer& v = viewer();
    for (auto _ : s) v.viewer->volumeTools().DOTOOLTASK();
    // Checked once after the passes, so it judges the last message only; any other text becomes
    // the benchmark's error.
    if (!v.prompter.last.startsWith(QStringLiteral("2D Animated file"))) s.SkipWithError(v.prompter.last.toStdString().c_str());
}
BENCHMARK(BM_SlideMovie)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qv::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    viewerHolder().reset();
    auto& ms = reporter.milliseconds;
    bool ok = true;
    // A goal is passed over when either timing is absent, as in a filtered run. Otherwise 300 ms
    // against 250 ms gives 1.20, which meets 1.5; a ratio equal to the factor also passes.
    auto goal = [&](const char* what, const char* name, const char* base, double factor) {
        if (!ms.count(name) || !ms.count(base)) return;
        const double ratio = ms[name] / ms[base];
        std::printf("%s: %.2f x (goal at most %.1f x)\n", what, ratio, factor);
        // One missed goal keeps ok false, yet later goals are still printed; the exit status is
        // then 1.
        ok = ok && ratio <= factor;
    };
    goal("Revert in X on a slot against a copy of its voxels", "BM_RevertInXOnASlot", "BM_CopyOfTheVoxels", 6.0);
    goal("Slide movie frames against rendering the slices", "BM_SlideMovie", "BM_RenderTheSlices", 1.5);
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
