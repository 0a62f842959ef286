// Every action on the grids' selection takes exactly the images of the row or the patient the
// user chose: the preview, the send to a storescp of the test's own, both exports, the
// anonymisation, the copy to the Desktop folder, the perfusion analysis and the delete, over a
// store of look-alike series sorted in from staged images.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <set>

#include "manager/window/ManagerWindow.h"
#include "manager/window/StoreGrid.h"
#include "support/AnalysisTestSupport.h"
#include "support/ImageFixtures.h"
#include "support/LookAlikeSeries.h"
#include "support/ManagerTestSupport.h"
#include "support/NetworkTestSupport.h"
#include "support/TransferFixtures.h"
#include "support/WindowDriving.h"
#include "tools/ProcessLauncher.h"

using namespace qv;
using namespace qv::test;

namespace {

using Images = std::set<int>;

// What the user chose: the patient row of that ID, then the series row listing an image, or
// none (the patient itself). `before`: a series row chosen first, by one of its images.
struct Selection {
    const char* test;  // names the case in a failure
    const char* patientId;
    int seriesOfImage;      // 0: no series row
    int before;             // 0: nothing chosen before
    const char* shownName;  // the series row's name as the grid shows it
    Images images;
};

const Selection kSelections[] = {
    {"SecondStudysSeriesOfOneNameAndNumber", "P1", 11, 0, "AX (20240301)", {11, 12, 13, 14}},
    {"FirstStudysSeriesOfOneNameAndNumber", "P1", 1, 0, "AX (20240101)", {1, 2, 3}},
    {"SeriesOfOneStudyOnly", "P1", 4, 0, "LOC", {4, 5}},
    {"PatientRowTakesTheStudyItShows", "P1", 0, 0, nullptr, {1, 2, 3, 4, 5}},
    {"FirstRunOfAnAnalysis", "Q1", 21, 0, "CBV", {21, 22, 23}},
    {"SecondRunOfAnAnalysis", "Q1", 31, 0, "CBV (2)", {31, 32, 33}},
    {"AnotherPatientClickedAfterASeries", "R1", 0, 1, nullptr, {41, 42, 43, 44, 45}},
    {"OneOfTwoPatientsOfOneName", "S2", 0, 0, nullptr, {61, 62, 63}},
    {"SeriesOfTheOtherPatientOfThatName", "S1", 51, 0, "CT", {51, 52}},
    {"PatientWithAnEmptyName", "G1", 0, 0, nullptr, {71, 72}},
    {"SeriesOfTheOtherPatientWithAnEmptyName", "J1", 81, 0, "AX", {81, 82, 83}},
};

// Every file below a folder, except a DICOMDIR.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString f = it.next();
        if (QFileInfo(f).fileName() != QLatin1String("DICOMDIR")) files << f;
    }
    return files;
}

QStringList filesOfLines(const QString& listFile) {
    QFile f(listFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The look-alike series in a program of its own, with a storescp to send to, the DICOM tools
// the actions run and a stand-in for the perfusion program.
class Workstation {
public:
    void start() {
        ProcessOptions listen;
        listen.program = "/usr/bin/storescp";
        listen.arguments = {"-od", QFile::encodeName(received_.path()).toStdString(), "-aet", "PEER",
                            std::to_string(peerPort_)};
        ASSERT_TRUE(peer_.start(listen));
        ASSERT_TRUE(waitForListener(peerPort_));

        const QString data = install_.root.path() + QStringLiteral("/data/");
        QDir().mkpath(data + QStringLiteral("Incoming"));
        install_.writeFile(install_.app + QStringLiteral("dbdefaults.ini"),
                           {QStringLiteral("@") + data + QStringLiteral("Incoming/"), QStringLiteral("0"),
                            QStringLiteral("127.0.0.1"), QStringLiteral("QVLOCAL"), QString::number(freeLocalPort()),
                            QStringLiteral("127.0.0.1"), QStringLiteral("PEER"), QString::number(peerPort_)});
        for (const char* tool : {"storescu", "dcmodify", "dcmdump", "dcmmkdir"}) linkTool(install_.app, tool);
        ASSERT_TRUE(writeProgram(install_.app + QStringLiteral("Hemora"), QStringLiteral("#!/bin/sh\nexit 0\n")));
        window_ = std::make_unique<ManagerWindow>(install_.app, install_.home, prompter_, HRFASTDISPSTATE_);
        auto chooser = std::make_unique<ChosenFiles>();
        chooser_ = chooser.get();
        window_->setFileChooser(std::move(chooser));
        store_ = window_->folders().STOREPATH;

        const int staged = stageLookAlikeSeries(store_);
        ASSERT_GT(staged, 0);
        window_->sorter().setMinimumAge(std::chrono::milliseconds(0));
        tick(*window_);
        ASSERT_TRUE(QDir(store_).entryList({QStringLiteral("*.dcm")}, QDir::Files).isEmpty());
        for (const QString& f : storedFiles()) storedAs_[readBack(f).imageNumber] = f;
        ASSERT_EQ(storedAs_.size(), static_cast<size_t>(staged));
        ready_ = true;
    }
    bool ready() const { return ready_; }

    // The user's clicks; false when a row to click is missing.
    bool choose(const Selection& chosen);
    // What each action leaves where the test looks.
    void checkEveryAction(const Selection& chosen);

private:
    StoreGrid& grid(const char* name) { return *window_->findChild<StoreGrid*>(QLatin1String(name)); }
    QStringList storedFiles() {
        QStringList files;
        for (const QString& f : filesUnder(store_))
            if (f.endsWith(QLatin1String(".dcm")) && QFileInfo(f).absolutePath() + QLatin1Char('/') != store_)
                files << f;
        return files;
    }
    QStringList indexedFiles() {
        QSqlQuery q(window_->index().database());
        q.exec(QStringLiteral("SELECT Image_File FROM DCMDATA"));
        QStringList files;
        while (q.next()) files << q.value(0).toString();
        return files;
    }
    QString dcmshare() { return QFileInfo(store_ + QStringLiteral("..")).canonicalFilePath() + QLatin1Char('/'); }

    TempInstall install_;
    QTemporaryDir received_;
    int peerPort_ = freeLocalPort();
    ChildProcess peer_;
    ScriptedPrompter prompter_;
    bool HRFASTDISPSTATE_ = false;
    std::unique_ptr<ManagerWindow> window_;
    ChosenFiles* chooser_ = nullptr;
    QString store_;
    std::map<int, QString> storedAs_;  // image number: stored file
    bool ready_ = false;
};

bool Workstation::choose(const Selection& chosen) {
    for (const LookAlikeSeries& s : lookAlikeSeries())
        if (chosen.before >= s.first && chosen.before < s.first + s.count &&
            !clickPatientAndSeries(*window_, QString::fromLatin1(s.patientId), chosen.before))
            return false;
    return clickPatientAndSeries(*window_, QString::fromLatin1(chosen.patientId), chosen.seriesOfImage);
}

void Workstation::checkEveryAction(const Selection& chosen) {
    const Images& expected = chosen.images;
    prompter_.messages.clear();

    // What is selected, and the preview.
    const QModelIndexList seriesRows = grid("SeriesGrid").selectionModel()->selectedRows();
    if (chosen.seriesOfImage) {
        ASSERT_EQ(seriesRows.size(), 1);
        ASSERT_TRUE(window_->SERFILELST().has_value());
        EXPECT_EQ(imagesOf(*window_->SERFILELST()), expected) << "preview";
        EXPECT_EQ(grid("SeriesGrid").model()->index(seriesRows.first().row(), 1).data().toString().trimmed(),
                  QLatin1String(chosen.shownName));
    } else {
        EXPECT_TRUE(seriesRows.isEmpty()) << "a patient click leaves no series row selected";
        EXPECT_FALSE(window_->SERFILELST().has_value()) << "preview";
        EXPECT_TRUE(window_->selection().SELECTEDSERIEFILE.isEmpty());
    }
    EXPECT_EQ(imagesOf(window_->SelectGridFiles()), expected);

    clickButton(*window_, "PatSendBtn");
    EXPECT_EQ(imagesOf(filesUnder(received_.path())), expected) << "send";

    for (const char* exportItem : {"RegExportMn", "DDirExportMn"}) {
        QTemporaryDir target;
        chooser_->folder = target.path();
        triggerAction(*window_, exportItem);
        EXPECT_EQ(imagesOf(filesUnder(target.path())), expected) << exportItem;
    }

    prompter_.texts = {QStringLiteral("anon")};
    clickButton(*window_, "AnonymBtn");
    QStringList copies;
    for (const QString& c : QDir(store_).entryList({QStringLiteral("ANON*.dcm")}, QDir::Files)) copies << store_ + c;
    EXPECT_EQ(imagesOf(copies), expected) << "anonymise";
    for (const QString& c : copies) QFile::remove(c);

    const QString desktop = install_.home + QStringLiteral("Desktop");
    ASSERT_TRUE(QDir().mkpath(desktop));
    emit grid("SeriesGrid").dragReleased(window_->frameGeometry().bottomRight() + QPoint(50, 50));
    EXPECT_EQ(imagesOf(filesUnder(desktop)), expected) << "desktop copy";

    window_->findChild<QToolButton*>(QStringLiteral("HMRCompBtn"))->click();
    if (chosen.seriesOfImage) {
        ASSERT_TRUE(pumpUntil([this] { return !window_->analysis().RUNNINGPROCSTATE(); }));
        const auto& command = window_->analysis().lastCommand();
        ASSERT_TRUE(command.has_value());
        ASSERT_EQ(command->arguments.size(), 1u);
        EXPECT_EQ(imagesOf(filesOfLines(QFile::decodeName(QByteArray::fromStdString(command->arguments[0])))), expected)
            << "the analysis' series list";
        EXPECT_EQ(imagesOf(filesUnder(dcmshare() + QStringLiteral("input/dicom-series-in"))), expected)
            << "the analysis' input";
    } else {
        EXPECT_FALSE(window_->analysis().lastCommand().has_value());
        EXPECT_TRUE(prompter_.messages.contains(QStringLiteral("Select a serie to be processed first!")));
    }

    // The delete takes exactly those images, their files and their rows; every other series,
    // of this study or another, stays whole.
    std::set<QString> kept;
    for (const auto& [image, file] : storedAs_)
        if (!expected.count(image)) kept.insert(file);
    prompter_.answers = {true};
    clickButton(*window_, "PatDelBtn");
    const QStringList left = storedFiles();
    const QStringList rows = indexedFiles();
    EXPECT_EQ(std::set<QString>(left.begin(), left.end()), kept) << "files after the delete";
    EXPECT_EQ(std::set<QString>(rows.begin(), rows.end()), kept) << "rows after the delete";
}

// Each selection on a store of its own, since the delete comes last.
TEST(SelectionActions, EveryActionTakesTheChosenRowsOrPatientsImagesOnly) {
    ensureApplication();
    for (const Selection& chosen : kSelections) {
        SCOPED_TRACE(chosen.test);
        Workstation station;
        station.start();
        if (station.ready() && station.choose(chosen)) station.checkEveryAction(chosen);
    }
}

}  // namespace
