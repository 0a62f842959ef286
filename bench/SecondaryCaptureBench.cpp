// Storing a film page into the staging folder: pixel repacking, header, hidden write and the
// publish under a free name. Each iteration's file is removed so the folder stays small.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "viewer/film/SecondaryCapture.h"

namespace {

void BM_ExportPage(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    QImage page(side == 800 ? 800 : side, side == 800 ? 600 : side, QImage::Format_ARGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) page.setPixel(x, y, qRgba(x, y, x ^ y, 255));
    QTemporaryDir dir;
    const QString staging = dir.path() + QLatin1Char('/');
    qv::VolumeData slot;
    slot.PNAME = "BENCH";
    slot.STUDYTAG = "1.2.3";
    for (auto _ : state) {
        const qv::SecondaryCaptureResult r = qv::ExportBGRAToDcm(page, slot, 0, staging);
        if (!r.ok()) {
            state.SkipWithError(r.error.toStdString().c_str());
            break;
        }
        QFile::remove(r.file);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.width()) * page.height() * 3);
}
BENCHMARK(BM_ExportPage)->Arg(800)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
