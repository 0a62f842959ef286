// Staged 512x512 CT files (QV_BENCH_FILES, 5000 by default) sorted into an empty store,
// beside the anchor: one cp of the same files and one transaction inserting their rows.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "common/DicomReader.h"
#include "common/DicomWriter.h"
#include "manager/store/ImageIndex.h"
#include "manager/store/StagingSorter.h"
#include "tools/FileCopy.h"
#include "tools/ProcessLauncher.h"

using namespace qv;

namespace {

// Times one sorting pass over a folder of staged images against a yardstick made of a plain cp and
// a batch of index inserts. The source images are written once and shared; each iteration then
// prepares its own temporary folder and index with the timer paused, and flushes pending writes
// before the clock starts. The sorter works on copies, which leaves the source files in place for
// the other benchmark. The number of images comes from the environment and is raised to at least
// 1, so neither benchmark runs on an empty list.
int fileCount() {
    const char* n = std::getenv("QV_BENCH_FILES");
    return n ? std::max(1, std::atoi(n)) : 5000;
}

// Fixture files, made once, rested (modification time in the past) so the sorter takes them.
struct Fixtures {
    QTemporaryDir root;
    QStringList files;
    Fixtures() {
        const QString folder = root.path() + QStringLiteral("/source/");
        QDir().mkpath(folder);
        std::vector<uint8_t> pixels(512 * 512 * 2);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31);
        for (int i = 0; i < fileCount(); ++i) {
            DICOMdata d;
            d.LITTLE_ENDIAN_ = 1;
            // Five patients and ten series, and since 5 divides 10 no series is split between
            // patients: images 3 and 13 are both patient 3, series 3, while image 8 is patient 3,
            // series 8. With 5000 files each series has 500 images.
            d.PATIENTNAME = "BENCH^PATIENT" + std::to_string(i % 5);
            d.STUDYDATE = "20240101";
            d.SERIENAME = "CT " + std::to_string(i % 10);
            d.SERIESNUM = i % 10;
            d.STUDYTAG = "1.2.826.0.1.3680043.2.1125.1";
            d.SOPUID = "1.2.826.0.1.3680043.2.1125.2.";
            // Unique over the whole set, so no two images of a series share a number.
            d.IMAGENUM = i + 1;
            d.MODALITY = "CT";
            d.XYZDIM[1] = d.XYZDIM[2] = 512;
            d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = 16;
            d.SAMPLESPERPIXEL = 1;
            d.IMAGESZ = static_cast<int32_t>(pixels.size());
            const QString f = folder + QStringLiteral("img%1.dcm").arg(i);
            int32_t lsz = 0;
            WRITE_DICOM(QFile::encodeName(f).toStdString(), d, lsz, true, pixels);
            QFile file(f);
            // Setting a file time needs an open file, and ReadWrite opens it without cutting off
            // the image just written. This comes after the writing, which would set the time to
            // now again.
            file.open(QIODevice::ReadWrite);
            file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
            files << f;
        }
    }
};

Fixtures& fixtures() {
    // Made once for both benchmarks: writing thousands of images dwarfs either measurement.
    static Fixtures f;
    return f;
}

void BM_SortStagedFiles(benchmark::State& state) {
    Fixtures& fx = fixtures();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir store;
        const QString staging = store.path() + QStringLiteral("/dcmshare/dcmdata/");
        QDir().mkpath(staging);
        // The copies have to keep the source's modification time, a minute or more in the past;
        // with a fresh time they would not count as rested for the sorter.
        for (const QString& f : fx.files)
            copyFilePreserving(QFile::encodeName(f).toStdString(),
                               QFile::encodeName(staging + QFileInfo(f).fileName()).toStdString());
        // Declared after the temporary folder, so the index object is destroyed before the folder
        // that holds its file is removed.
        ImageIndex index(staging + QStringLiteral("dcmdata.db"), QStringLiteral("bench-sort"));
        index.createdbase();
        StagingSorter sorter(staging, QStringLiteral(QV_APP_DIR "/"), index);
        // Both measurements start with nothing left to write back.
        ::sync();
        state.ResumeTiming();
        const SortPassResult r = sorter.dcmfilesort();
        // A pass that leaves files behind did less work, so its time must not stand as a result.
        if (r.stored != fx.files.size()) state.SkipWithError("not every file was stored");
    }
    state.counters["files"] = static_cast<double>(fx.files.size());
}

void BM_CopyAndInsertAnchor(benchmark::State& state) {
    Fixtures& fx = fixtures();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir store;
        const QString target = store.path() + QStringLiteral("/copy/");
        QDir().mkpath(target);
        ImageIndex index(store.path() + QStringLiteral("/dcmdata.db"), QStringLiteral("bench-anchor"));
        index.createdbase();
        // Default headers, one per file: the yardstick inserts rows without parsing an image, so
        // reading headers counts only for the sorter.
        std::vector<DICOMdata> headers(static_cast<size_t>(fx.files.size()));
        ::sync();
        state.ResumeTiming();
        ProcessOptions cp;
        cp.program = "cp";
        for (const QString& f : fx.files) cp.arguments.push_back(QFile::encodeName(f).toStdString());
        // cp takes the target folder as its last argument, after all the sources.
        cp.arguments.push_back(QFile::encodeName(target).toStdString());
        if (!runProcess(cp, std::chrono::minutes(30)).ok()) state.SkipWithError("cp failed");
        // One transaction around all the rows, so the yardstick pays for a single commit instead
        // of one per image.
        qv::IndexTransaction batch(index);
        for (qsizetype i = 0; i < fx.files.size(); ++i)
            index.addtodatabase(headers[static_cast<size_t>(i)], target + QFileInfo(fx.files[i]).fileName());
        // Committed before the iteration ends, so that the cost of writing the rows is part of the
        // measured time.
        batch.commit();
    }
}

}  // namespace

// A single iteration, because each one needs a new store and handles the full set of files.
BENCHMARK(BM_CopyAndInsertAnchor)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortStagedFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

// Written out instead of using BENCHMARK_MAIN because a Qt application object has to exist before
// the benchmarks use Qt's database classes, and has to last until they have finished.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
