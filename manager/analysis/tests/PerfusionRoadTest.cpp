// The whole road of a CT-perfusion request: a generated perfusion series sorted into a real
// store, selected in the grids, the button pressed, the real perfusion program run on it, its
// output in the console, and its six map series in the index after the sorter's ticks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlQuery>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTime>
#include <QToolButton>
#include <cstdlib>

#include "manager/window/ManagerWindow.h"
#include "support/AnalysisTestSupport.h"
#include "support/ManagerTestSupport.h"
#include "support/PerfusionPhantom.h"
#include "support/WindowDriving.h"

using namespace qv;
using namespace qv::test;

namespace {

TEST(PerfusionRoad, ButtonRunsTheProgramOnTheSeriesAndTheMapsReachTheGrids) {
    ensureApplication();
    // One process: the worker programs are not laid out in this temporary application folder.
    ::setenv("HEMORA_CPU_COUNT", "1", 1);
    TempFolder root;
    PhantomConfig config = PhantomConfig::standard();
    config.T = 30;
    const Phantom phantom = writePhantom(config, root.path());
    const QString app = QString::fromStdString(phantom.appFolder.string()) + QLatin1Char('/');
    ASSERT_TRUE(QFile::link(QStringLiteral(QV_APP_DIR "/Hemora"), app + QStringLiteral("Hemora")));

    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    ManagerWindow window(app, QString::fromStdString(root.path().string()) + QStringLiteral("/home/"), prompter, HRFASTDISPSTATE);
    window.sorter().setMinimumAge(std::chrono::milliseconds(0));
    const QString store = window.folders().STOREPATH;
    ASSERT_EQ(QFileInfo(store).canonicalFilePath(), QFileInfo(QString::fromStdString(phantom.storeFolder.string())).canonicalFilePath());

    // The series enters the store like any received image.
    for (const std::string& file : phantom.files)
        ASSERT_TRUE(QFile::copy(QString::fromStdString(file), store + QFileInfo(QString::fromStdString(file)).fileName()));
    auto rowCount = [&window](const QString& where) {
        QSqlQuery q(window.index().database());
        q.exec(QStringLiteral("SELECT COUNT(DISTINCT Serie_Number) FROM DCMDATA") + where);
        return q.next() ? q.value(0).toInt() : -1;
    };
    ASSERT_TRUE(pumpUntil([&] {
        tick(window);
        return QDir(store).entryList({QStringLiteral("*.dcm")}, QDir::Files).isEmpty();
    }));
    ASSERT_EQ(rowCount(QString()), 1);
    selectSeries(window, 0, 0);
    ASSERT_TRUE(window.SERFILELST().has_value());
    const QString list = QFileInfo(window.SERFILELST()->first()).path() + QStringLiteral("/index.ind");
    ASSERT_TRUE(QFileInfo::exists(list));

    window.findChild<QToolButton*>(QStringLiteral("HMRCompBtn"))->click();
    const auto& command = window.analysis().lastCommand();
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->arguments, std::vector<std::string>{QFile::encodeName(list).toStdString()});
    ASSERT_TRUE(pumpUntil([&window] { return !window.analysis().RUNNINGPROCSTATE(); }));

    const QString text = window.consoleText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Starting CT Perfusion Computing\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Process started at: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Process ended at: "))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("failure")));

    // The maps wait in staging until the next ticks file them.
    ASSERT_TRUE(pumpUntil([&] {
        tick(window);
        return rowCount(QString()) >= 7 && QDir(store).entryList({QStringLiteral("*.dcm")}, QDir::Files).isEmpty();
    })) << rowCount(QString());
    EXPECT_EQ(rowCount(QString()), 7);
    QSqlQuery names(window.index().database());
    names.exec(QStringLiteral("SELECT DISTINCT Serie_Name FROM DCMDATA ORDER BY Serie_Name"));
    QStringList series;
    while (names.next()) series << names.value(0).toString();
    EXPECT_EQ(series.size(), 7) << series.join(QLatin1Char('|')).toStdString();
    window.refreshseriesdisplay();
    EXPECT_EQ(window.findChild<QTableView*>(QStringLiteral("SeriesGrid"))->model()->rowCount(), 7);

    // A second run on the same series: its maps are series of their own beside the first
    // run's, which stay as they were. Each run's map series carry the time of their export in
    // their UIDs, so the second starts once the clock has passed the first run's last second.
    auto folders = [&window] {
        QSqlQuery q(window.index().database());
        q.exec(QStringLiteral("SELECT Image_File FROM DCMDATA WHERE trim(Serie_Name) = 'TTP'"));
        QMap<QString, int> files;
        while (q.next()) ++files[QFileInfo(q.value(0).toString()).path()];
        return files;
    };
    const QMap<QString, int> firstRun = folders();
    ASSERT_EQ(firstRun.size(), 1);
    const QTime ended = QTime::currentTime();
    ASSERT_TRUE(pumpUntil([&ended] { return QTime::currentTime().second() != ended.second(); }));
    selectSeries(window, 0, 0);
    ASSERT_EQ(QFileInfo(window.SERFILELST()->first()).path() + QStringLiteral("/index.ind"), list);
    window.findChild<QToolButton*>(QStringLiteral("HMRCompBtn"))->click();
    ASSERT_TRUE(pumpUntil([&window] { return !window.analysis().RUNNINGPROCSTATE(); }));
    ASSERT_TRUE(pumpUntil([&] {
        tick(window);
        return folders().size() >= 2 && QDir(store).entryList({QStringLiteral("*.dcm")}, QDir::Files).isEmpty();
    }));
    const QMap<QString, int> bothRuns = folders();
    ASSERT_EQ(bothRuns.size(), 2);
    EXPECT_EQ(bothRuns.first(), bothRuns.last());
    EXPECT_EQ(bothRuns.value(firstRun.firstKey()), firstRun.first());
    // In the grid (and so the viewer's series list) thirteen series; each TTP row opens its own run.
    window.refreshseriesdisplay();
    auto* grid = window.findChild<QTableView*>(QStringLiteral("SeriesGrid"));
    ASSERT_EQ(grid->model()->rowCount(), 13);
    QStringList opened, shown;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        const QString name = grid->model()->index(row, 1).data().toString().trimmed();
        if (!name.startsWith(QStringLiteral("TTP"))) continue;
        shown << name;
        selectSeries(window, 0, row);
        ASSERT_TRUE(window.SERFILELST().has_value());
        const QString folder = QFileInfo(window.SERFILELST()->first()).path();
        EXPECT_EQ(window.SERFILELST()->size(), bothRuns.value(folder)) << folder.toStdString();
        for (const QString& file : *window.SERFILELST()) EXPECT_EQ(QFileInfo(file).path(), folder);
        opened << folder;
        // The timer's refresh keeps this run's row selected, not the first row of its number.
        tick(window);
        const QModelIndexList selected = grid->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.first().row(), row);
    }
    opened.sort();
    EXPECT_EQ(opened, bothRuns.keys());
    // The second run says so in its row.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("TTP"), QStringLiteral("TTP (2)")}));
}

}  // namespace
