// Grid queries, the start-up check and a series delete on an index of 500 000 rows (1000
// patients, 10 series of 50 images each), as the main window runs them. Goals: each grid query
// under 50 ms, the delete of a 500-image series under 1 s.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQueryModel>
#include <QTemporaryDir>

#include "manager/store/ImageIndex.h"
#include "manager/store/StoreMaintenance.h"

namespace {

constexpr int kPatients = 1000;
constexpr int kSeriesPerPatient = 10;
constexpr int kImagesPerSeries = 50;

struct Store {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<qv::ImageIndex> index;
};

std::string patientName(int p) { return "PATIENT_" + std::to_string(p); }

qv::DICOMdata imageHeader(int p, int s, int i) {
    qv::DICOMdata h;
    h.PATIENTNAME = patientName(p);
    h.STUDYDATE = "2024" + std::to_string(1000 + p % 12 * 100 + 1 + p % 28);
    h.MODALITY = s % 2 ? "MR" : "CT";
    h.STUDDESCRIPT = "Study of patient " + std::to_string(p);
    h.ACCESSION = "ACC" + std::to_string(p);
    h.INSTITUTION = "General Hospital";
    h.PATIENTID = std::to_string(100000 + p);
    h.PATBIRTHDAY = "19700101";
    h.PATSEX = p % 2 ? "F" : "M";
    h.REFERRINGPHYSICIAN = "Dr Who";
    h.SERIENAME = "Series_" + std::to_string(s);
    h.SERIESNUM = s + 1;
    h.IMAGENUM = i + 1;
    return h;
}

qv::PatientKey patientKey(int p) {
    return {QString::fromStdString(patientName(p)), QString::fromStdString(imageHeader(p, 0, 0).PATIENTID)};
}

QString imagePath(const QString& store, int p, int s, int i) {
    return store + QStringLiteral("PATIENT_%1/20240101/Series_%2/IM%3.dcm").arg(p).arg(s).arg(i);
}

// Made once for all benchmarks and removed before the program ends, so that no run leaves
// its file behind.
std::unique_ptr<Store>& storeHolder() {
    static std::unique_ptr<Store> held;
    return held;
}

Store& store() {
    std::unique_ptr<Store>& held = storeHolder();
    if (!held) held = [] {
        auto made = std::make_unique<Store>();
        made->path = made->dir.path() + QStringLiteral("/dcmdata/");
        QDir().mkpath(made->path);
        made->index = std::make_unique<qv::ImageIndex>(made->path + QStringLiteral("dcmdata.db"), QStringLiteral("bench"));
        made->index->createdbase();
        qv::IndexTransaction batch(*made->index);
        for (int p = 0; p < kPatients; ++p)
            for (int s = 0; s < kSeriesPerPatient; ++s)
                for (int i = 0; i < kImagesPerSeries; ++i)
                    made->index->addtodatabase(imageHeader(p, s, i), imagePath(made->path, p, s, i));
        batch.commit();
        return made;
    }();
    return *held;
}

void fetchAll(QSqlQueryModel& model) {
    while (model.canFetchMore()) model.fetchMore();
}

void BM_PatientGrid(benchmark::State& state, const char* order) {
    Store& s = store();
    QSqlQueryModel model;
    for (auto _ : state) {
        model.setQuery(s.index->patientQuery(QString::fromLatin1(order)));
        fetchAll(model);
        benchmark::DoNotOptimize(model.rowCount());
    }
    if (model.rowCount() != kPatients) state.SkipWithError("wrong patient count");
}
BENCHMARK_CAPTURE(BM_PatientGrid, by_name, "Patient_Name")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PatientGrid, by_study_date, "Study_Date")->Unit(benchmark::kMillisecond);

void BM_SeriesGrid(benchmark::State& state) {
    Store& s = store();
    QSqlQueryModel model;
    int p = 0;
    for (auto _ : state) {
        model.setQuery(s.index->seriesQuery(patientKey(p), QStringLiteral("Serie_Number")));
        fetchAll(model);
        benchmark::DoNotOptimize(model.rowCount());
        p = (p + 37) % kPatients;
    }
    if (model.rowCount() != kSeriesPerPatient) state.SkipWithError("wrong series count");
}
BENCHMARK(BM_SeriesGrid)->Unit(benchmark::kMillisecond);

void BM_SelectSeriesFiles(benchmark::State& state) {
    Store& s = store();
    int p = 0;
    for (auto _ : state) {
        const qv::SeriesKey series{patientKey(p), QStringLiteral("Series_3"),
                                   QFileInfo(imagePath(s.path, p, 3, 0)).path() + QLatin1Char('/')};
        const QStringList files = s.index->filesOfSeries(series);
        if (files.size() != kImagesPerSeries) state.SkipWithError("wrong file count");
        p = (p + 37) % kPatients;
    }
}
BENCHMARK(BM_SelectSeriesFiles)->Unit(benchmark::kMillisecond);

// The start-up look at the file (every page read once), which tells a damaged index before
// the grids would show it as empty.
void BM_StartUpCheck(benchmark::State& state) {
    Store& s = store();
    for (auto _ : state) {
        if (!s.index->checkdbase().isEmpty()) state.SkipWithError("the index reads as damaged");
    }
}
BENCHMARK(BM_StartUpCheck)->Unit(benchmark::kMillisecond);

// Rows and files of one 500-image series and the compaction check that follows, as the
// delete button runs them; the series is put back between iterations outside the timing.
void BM_DeleteSeries(benchmark::State& state) {
    Store& s = store();
    constexpr int kImages = 500;
    const QString folder = s.path + QStringLiteral("BENCH/20240101/Big/");
    for (auto _ : state) {
        state.PauseTiming();
        QDir().mkpath(folder);
        QStringList files;
        qv::IndexTransaction batch(*s.index);
        for (int i = 0; i < kImages; ++i) {
            const QString file = folder + QStringLiteral("IM%1.dcm").arg(i);
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write("DICM");
            f.close();
            qv::DICOMdata h = imageHeader(0, 0, i);
            h.PATIENTNAME = "BENCH";
            s.index->addtodatabase(h, file);
            files << file;
        }
        batch.commit();
        state.ResumeTiming();
        if (!s.index->deleteRowsOfFiles(files)) state.SkipWithError("row delete failed");
        if (!qv::deleteStoredFiles(files, s.path).isEmpty()) state.SkipWithError("file delete failed");
        if (!s.index->compactIfWorthwhile()) state.SkipWithError("compaction failed");
    }
}
BENCHMARK(BM_DeleteSeries)->Unit(benchmark::kMillisecond)->Iterations(5);

// A full compaction of the 500 000-row file, which a delete runs once a tenth of the file is free.
void BM_VacuumAfterDelete(benchmark::State& state) {
    Store& s = store();
    for (auto _ : state) {
        if (!s.index->vacuumdbase()) state.SkipWithError("vacuum failed");
    }
}
BENCHMARK(BM_VacuumAfterDelete)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    storeHolder().reset();
    return 0;
}
