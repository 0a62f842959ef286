// Film pages of 24 pictures of 768 x 768 pixels with three labels each. Goals: filmrefresh as a
// zoom drag calls it on every pointer move under 50 ms; one export page (2048 x 3072) under
// 1.5 s. The first composition of such a page, without the cells of the last refresh, is
// reported beside them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QThread>
#include <cstdio>
#include <iostream>
#include <memory>

#include "TimingReporter.h"
#include "bench/SilentPrompter.h"
#include "viewer/render/SliceAnnotation.h"
#include "viewer/film/QVFilmFrm.h"

namespace {

// A grey diagonal pattern, shifted by 17 for each picture so that neighbouring ones differ. For i
// = 1, x = 10, y = 2 the value is 30 + 10 + 17 = 57.
QImage pictureOf(int i) {
    QImage picture(768, 768, QImage::Format_ARGB32);
    for (int y = 0; y < 768; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < 768; ++x) {
            const int v = (x * 3 + y * 5 + i * 17) % 256;
            row[x] = qRgb(v, v, v);
        }
    }
    return picture;
}

// Members are destroyed in reverse order: the window goes first, then the prompter and state it
// refers to, and the application last, as Qt widgets require.
struct Bench {
    std::unique_ptr<QApplication> app;
    qv::ViewerState viewer;
    qv::bench::SilentPrompter prompter;
    std::unique_ptr<qv::QVFilmFrm> window;

    Bench() {
        // Must come before the QApplication, which picks its platform plugin when it is
        // constructed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps using argc and argv after its constructor, so they are static rather
        // than locals of this one.
        static int argc = 1;
        static char name[] = "FilmPageBench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        qv::loadAnnotationFont(QStringLiteral(QV_APP_DIR));
        window = std::make_unique<qv::QVFilmFrm>(viewer, prompter, qv::FilmContext{});
        window->FilmSelBox->setCurrentIndex(8);
        for (int i = 0; i < 24; ++i) {
            window->FilmAddPicture(pictureOf(i), 0);
            qv::FilmBuffer& film = window->film();
            // The label points stay inside the 768 x 768 picture: the first set runs from (200,
            // 300) to (500, 420), the second from (420, 180) to (660, 580).
            for (int k = 0; k < 3; ++k) {
                film.IMGLABELTXT[i][k] = QStringLiteral("Lesion %1").arg(k + 1);
                film.OIMGLABELPT[i][k] = QPoint(200 + 150 * k, 300 + 60 * k);
                film.EIMGLABELPT[i][k] = QPoint(420 + 120 * k, 180 + 200 * k);
            }
            film.IMGLABELCNT[i] = 3;
        }
        // The first refresh happens here, untimed, so the drag benchmark starts with a page that
        // has already been composed.
        window->filmrefresh();
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

// A left-strip drag: every picture's zoom changes by one step, then the page is refreshed.
void BM_RefreshDuringZoomDrag(benchmark::State& state) {
    Bench& b = bench();
    qv::FilmBuffer& film = b.window->film();
    int step = 0;
    for (auto _ : state) {
        // Ten steps add 0.05 and the next ten take it away, so within a run the zoom returns after
        // 20 steps instead of growing with the iteration count. No step leaves a zoom unchanged.
        const float delta = (step++ / 10) % 2 == 0 ? 0.05f : -0.05f;
        for (int i = 0; i <= film.FILMPOS; ++i) film.FILMZOOMBUFFER[i] += delta;
        b.window->filmrefresh();
    }
}

void BM_FirstComposition(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        // Calls the composition directly instead of through the window's refresh, and drops the
        // page at the end of each iteration.
        const qv::ComposedFilmPage page = qv::composeFilmPage(b.window->film(), 0, 8, qv::kScreenFilmPage, QThread::idealThreadCount());
        benchmark::DoNotOptimize(page.bitmap.constBits());
    }
}

void BM_ExportPage(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        const QImage page = b.window->pformatfilm(0);
        benchmark::DoNotOptimize(page.constBits());
    }
}

}  // namespace

BENCHMARK(BM_RefreshDuringZoomDrag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstComposition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportPage)->Unit(benchmark::kMillisecond);

// A main of its own is needed because the reporter's times are compared with the goals after the
// run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qv::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto& ms = reporter.milliseconds;
    auto goal = [&](const char* what, const char* name, double limit) {
        // A benchmark left out by a filter has no entry. Without this test ms[name] would insert
        // 0, which would read as a met goal.
        if (ms.count(name) == 0) return;
        std::fprintf(stderr, "%-40s %8.1f ms (goal <= %.0f ms) %s\n", what, ms[name], limit,
                     ms[name] <= limit ? "met" : "MISSED");
    };
    // The second argument must match the registered function's name, or the goal is silently not
    // reported.
    goal("refresh during a zoom drag", "BM_RefreshDuringZoomDrag", 50);
    goal("export page", "BM_ExportPage", 1500);
    // A missed goal is only printed and does not change the exit code.
    return 0;
}
