// The main window on stores of 2 000, 20 000 and 100 000 images (small real DICOM files in the
// store tree, one index row each: one patient with a series of 1 000 images, or
// QV_BENCH_SERIES_IMAGES, the others with 4 series of 25 images), once on an index file the
// program made itself and once on one made with only the table and its id index, as an
// earlier installation leaves it. Each run starts the window on a fresh copy of the index file
// and measures, on Qt's offscreen platform with a warm file cache: the start-up (the window's
// creation: index checks, grids), a patient click (median of five), and ticks of the
// 10-second timer: the first one interval after the start-up, with 10 images staged for the
// large series, the next with 10 more, an idle one (nothing staged), and one with 10 more
// after it; and the run's peak resident memory, with its rise over the resident size before
// the start-up. Goals at 100 000 images, on either file: start-up under 0.5 s, a click under
// 0.1 s, every tick under 0.2 s.
//
// Usage: StoreScaleBench [new|carried] [images ...]; both files and all three sizes without
// arguments.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/SilentPrompter.h"
#include "bench/ProcessMemory.h"
#include "common/DicomWriter.h"
#include "manager/store/ImageIndex.h"
#include "manager/window/ManagerWindow.h"
#include "manager/window/StoreGrid.h"

namespace {

using qv::bench::resetPeak;
using qv::bench::statusBytes;

// The images of the series that the ticks add to: QV_BENCH_SERIES_IMAGES, 1 000 by default.
int growImages() {
    static const int n = [] {
        const char* v = std::getenv("QV_BENCH_SERIES_IMAGES");
        return v ? std::max(1, std::atoi(v)) : 1000;
    }();
    return n;
}
constexpr int kImagesPerPatient = 100;   // 4 series of 25 for every other patient
constexpr int kSeriesPerPatient = 4;
constexpr int kStagedPerTick = 10;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

qv::DICOMdata image(const std::string& patient, int series, int number) {
    qv::DICOMdata d;
    d.LITTLE_ENDIAN_ = 1;
    d.PATIENTNAME = patient;
    d.PATIENTID = "ID-" + patient;
    d.STUDYDATE = "20240101";
    d.MODALITY = "CT";
    d.SERIENAME = "CT_" + std::to_string(series);
    d.SERIESNUM = series;
    d.IMAGENUM = number;
    d.STUDYTAG = "1.2.826.0.1.3680043.2.1125.7." + std::to_string(std::hash<std::string>{}(patient) % 100000);
    d.SERIETAG = d.STUDYTAG + "." + std::to_string(series);
    d.SOPUID = d.SERIETAG + ".";
    d.XYZDIM[1] = d.XYZDIM[2] = 8;
    d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = 16;
    d.SAMPLESPERPIXEL = 1;
    d.IMAGESZ = 8 * 8 * 2;
    return d;
}

bool writeImage(const QString& file, const qv::DICOMdata& d) {
    static const std::vector<uint8_t> pixels(8 * 8 * 2, 7);
    int32_t size = 0;
    return qv::WRITE_DICOM(QFile::encodeName(file).toStdString(), d, size, true, pixels);
}

QString seriesFolder(const QString& store, const qv::DICOMdata& d) {
    return store + QString::fromStdString(d.PATIENTNAME + "/" + d.STUDYDATE + "/" + d.SERIENAME + "/");
}

// The store tree and two index files of the same rows: one as the program makes it, one with
// only the table and its id index.
struct Store {
    QTemporaryDir root;
    QString app, home, store, newIndex, carriedIndex;
    int images = 0;
    int patients = 0;

    explicit Store(int total) {
        app = root.path() + QStringLiteral("/app/");
        home = root.path() + QStringLiteral("/home/");
        const QString incoming = root.path() + QStringLiteral("/data/Incoming/");
        store = root.path() + QStringLiteral("/data/dcmshare/dcmdata/");
        for (const QString& folder : {app, home, incoming, store}) QDir().mkpath(folder);
        writeLines(app + QStringLiteral("dbdefaults.ini"),
                   {QStringLiteral("@") + incoming, QStringLiteral("0"), QStringLiteral("127.0.0.1"),
                    QStringLiteral("BENCH"), QStringLiteral("0")});
        writeLines(app + QStringLiteral("docker.ini"), {QString(), QString()});

        newIndex = root.path() + QStringLiteral("/new.db");
        carriedIndex = root.path() + QStringLiteral("/carried.db");
        {
            qv::ImageIndex index(newIndex, QStringLiteral("bench-store-build"));
            index.createdbase();
            qv::IndexTransaction batch(index);
            auto add = [&](const qv::DICOMdata& d) {
                const QString folder = seriesFolder(store, d);
                const QString file = folder + QStringLiteral("IM%1.dcm").arg(d.IMAGENUM, 5, 10, QLatin1Char('0'));
                if (!writeImage(file, d) || !index.addtodatabase(d, file)) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                    std::exit(1);
                }
                ++images;
            };
            auto makeFolder = [&](const qv::DICOMdata& d) { QDir().mkpath(seriesFolder(store, d)); };
            makeFolder(image("GROW", 1, 1));
            for (int i = 1; i <= growImages(); ++i) add(image("GROW", 1, i));
            for (patients = 1; images + kImagesPerPatient <= total; ++patients) {
                const std::string name = "PATIENT" + std::to_string(10000 + patients);
                for (int s = 1; s <= kSeriesPerPatient; ++s) {
                    makeFolder(image(name, s, 1));
                    for (int i = 1; i <= kImagesPerPatient / kSeriesPerPatient; ++i) add(image(name, s, i));
                }
            }
            batch.commit();
        }
        // The carried-over file: the same rows without any index beyond the id index.
        QFile::copy(newIndex, carriedIndex);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-carried"));
            db.setDatabaseName(carriedIndex);
            db.open();
            QSqlQuery q(db);
            QStringList extra;
            q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND name != "
                                  "'Data_id_idx'"));
            while (q.next()) extra << q.value(0).toString();
            for (const QString& name : extra) q.exec(QStringLiteral("DROP INDEX \"%1\"").arg(name));
            q.exec(QStringLiteral("VACUUM"));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench-carried"));
    }

    static void writeLines(const QString& file, const QStringList& lines) {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    }

    // Images of the growing series put into the staging folder, rested so a pass takes them.
    QStringList stage(int from) const {
        QStringList stored;
        for (int i = from; i < from + kStagedPerTick; ++i) {
            const qv::DICOMdata d = image("GROW", 1, i);
            const QString name = QStringLiteral("staged%1.dcm").arg(i);
            const QString file = store + name;
            writeImage(file, d);
            QFile f(file);
            f.open(QIODevice::ReadWrite);
            f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
            stored << seriesFolder(store, d) + name;
        }
        return stored;
    }
};

struct Figures {
    double startUp = 0, click = 0, firstTick = 0, nextTick = 0, idleTick = 0, tickAfterIdle = 0;
    double peak = 0, peakAbove = 0;  // highest resident size, and its rise over the size before
};

QTimer& timerOf(qv::ManagerWindow& window) { return *window.findChild<QTimer*>(QStringLiteral("DCMTimer")); }

void tick(qv::ManagerWindow& window) { QMetaObject::invokeMethod(&timerOf(window), "timeout", Qt::DirectConnection); }

Figures run(const Store& s, const QString& indexTemplate) {
    const QString dbFile = s.store + QStringLiteral("dcmdata.db");
    QFile::remove(dbFile);
    QFile::copy(indexTemplate, dbFile);
    // Nothing of the store's making is left to write back during the measurements.
    ::sync();
    Figures f;
    QStringList added;
    const double before = statusBytes("VmRSS:");
    resetPeak();
    {
        qv::bench::SilentPrompter prompter;
        bool HRFASTDISPSTATE = false;
        auto start = Clock::now();
        qv::ManagerWindow window(s.app, s.home, prompter, HRFASTDISPSTATE);
        f.startUp = msSince(start);
        // The ticks are the bench's own; the first comes one interval after the start-up, as
        // the timer's would.
        timerOf(window).stop();
        const auto firstTickDue = Clock::now() + std::chrono::milliseconds(timerOf(window).interval());

        auto* grid = window.findChild<qv::StoreGrid*>(QStringLiteral("GlobalGrid"));
        std::vector<double> clicks;
        for (int k = 1; k <= 5; ++k) {
            const int row = s.patients * k / 6;
            start = Clock::now();
            QMetaObject::invokeMethod(grid, "rowChosen", Qt::DirectConnection, Q_ARG(int, row));
            clicks.push_back(msSince(start));
        }
        std::sort(clicks.begin(), clicks.end());
        f.click = clicks[2];

        int next = growImages() + 1;
        auto timedTick = [&](bool staged) {
            if (staged) {
                added << s.stage(next);
                next += kStagedPerTick;
            }
            const auto at = Clock::now();
            tick(window);
            return msSince(at);
        };
        std::this_thread::sleep_until(firstTickDue);
        f.firstTick = timedTick(true);
        f.nextTick = timedTick(true);
        f.idleTick = timedTick(false);
        f.tickAfterIdle = timedTick(true);
        if (window.index().filesOfStudy({{QStringLiteral("GROW"), QStringLiteral("ID-GROW")}, QStringLiteral("20240101"), {}}).size() !=
            growImages() + 3 * kStagedPerTick)
            std::fprintf(stderr, "the staged images were not all stored\n");
    }
    f.peak = statusBytes("VmHWM:");
    f.peakAbove = f.peak - before;
    for (const QString& file : added) QFile::remove(file);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    QStringList kinds{QStringLiteral("new"), QStringLiteral("carried")};
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (kinds.contains(arg))
            kinds = {arg};
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {2000, 20000, 100000};

    std::printf("%8s %-8s %10s %8s %10s %10s %10s %10s %9s %9s  %s\n", "images", "index", "start-up", "click",
                "1st tick", "next tick", "idle tick", "after idle", "peak", "rise", "goals");
    bool warm = false;
    for (const int size : sizes) {
        const Store s(size);
        // The program's own first-time costs (fonts, styles) are not the store's.
        if (!warm) {
            run(s, s.newIndex);
            warm = true;
        }
        for (const QString& kind : kinds) {
            const Figures f = run(s, kind == QStringLiteral("new") ? s.newIndex : s.carriedIndex);
            const bool met = f.startUp < 500 && f.click < 100 &&
                             std::max({f.firstTick, f.nextTick, f.idleTick, f.tickAfterIdle}) < 200;
            std::printf("%8d %-8s %8.0f ms %5.1f ms %7.0f ms %7.0f ms %7.0f ms %7.0f ms %6.0f MB %6.1f MB  %s\n",
                        s.images, qPrintable(kind), f.startUp, f.click, f.firstTick, f.nextTick, f.idleTick,
                        f.tickAfterIdle, f.peak / (1 << 20), f.peakAbove / (1 << 20), met ? "met" : "MISSED");
            std::fflush(stdout);
        }
    }
    return 0;
}
