// The main window's actions on the store: deleting the selection, deleting everything, the
// grids' selection across refreshes, and the audit entries of the commands.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include "manager/window/ManagerWindow.h"
#include "manager/window/StoreGrid.h"
#include "support/ImageFixtures.h"
#include "support/ManagerTestSupport.h"
#include "support/WindowDriving.h"

using namespace qv;
using namespace qv::test;

namespace {

// A file that cannot be opened reads as empty text, so a missing log counts as one without
// entries.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Counts the records in the index; -1 tells a failed query from an empty table, which gives 0.
int rowCount(ImageIndex& index) {
    index.open();
    QSqlQuery q(index.database());
    q.exec(QStringLiteral("SELECT count(*) FROM \"DCMDATA\""));
    return q.next() ? q.value(0).toInt() : -1;
}

// A window over a fresh installation for each test, with a prompter that supplies the answers and
// records what was asked and told.
class ManagerActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        window_ = std::make_unique<ManagerWindow>(install_.app, install_.home, prompter_, HRFASTDISPSTATE_);
        // Drops what was told while the window was being built, so that the tests see only
        // messages from their own actions.
        prompter_.messages.clear();
        store_ = window_->folders().STOREPATH;
    }

    // Puts a file in the store and records it in the index from a header filled in by hand, so the
    // content need not be a real image. Patient DOE, date 20240101, series T1 and image 2 give
    // DOE/20240101/T1/2.dcm; the series number goes into the record only.
    QString storeImage(const std::string& patient, const std::string& date, const std::string& series, int number,
                       int image) {
        const QString file = store_ + QStringLiteral("%1/%2/%3/%4.dcm")
                                          .arg(QString::fromStdString(patient), QString::fromStdString(date),
                                               QString::fromStdString(series))
                                          .arg(image);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write("image");
        f.close();
        // Reopened after the close, so that the content is already on disk when the time is set; a
        // later flush would move the time back to now.
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        DICOMdata h;
        h.PATIENTNAME = patient;
        h.STUDYDATE = date;
        h.SERIENAME = series;
        h.SERIESNUM = number;
        h.IMAGENUM = image;
        h.STUDYTAG = "1.2";
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(window_->addtodatabase(h, file));
        return file;
    }

    QTableView* grid(const char* name) { return window_->findChild<QTableView*>(QLatin1String(name)); }

    // Replaces the selection with the given rows, each added to the ones before. This does not
    // emit rowChosen, which comes from a click or Enter, so tests that need a row chosen emit it
    // themselves.
    void selectRows(const char* gridName, std::initializer_list<int> rows) {
        QTableView* g = grid(gridName);
        g->selectionModel()->clearSelection();
        for (int r : rows)
            g->selectionModel()->select(g->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QString auditText() { return readAll(store_ + QStringLiteral("audit.log")); }

    TempInstall install_;
    ScriptedPrompter prompter_;
    bool HRFASTDISPSTATE_ = false;
    std::unique_ptr<ManagerWindow> window_;
    QString store_;
};

// The file is looked for before anything is recorded: the call returns false, the index stays
// empty and the log names the full path.
TEST_F(ManagerActionsTest, MissingFileIsLoggedAndNotIndexed) {
    DICOMdata h;
    h.PATIENTNAME = "GHOST";
    EXPECT_FALSE(window_->addtodatabase(h, store_ + QStringLiteral("nowhere.dcm")));
    EXPECT_EQ(rowCount(window_->index()), 0);
    EXPECT_TRUE(auditText().contains(QStringLiteral(": DataBase operation aborted: Unable to find: ") + store_ +
                                     QStringLiteral("nowhere.dcm\n")));
}

// Four records in all: two images of T1, one of DWI and one of another patient. Deleting T1 must
// leave the last two.
TEST_F(ManagerActionsTest, DeletesTheSelectedSeriesOnlyWhenConfirmed) {
    const QString t1a = storeImage("DOE", "20240101", "T1", 3, 1);
    const QString t1b = storeImage("DOE", "20240101", "T1", 3, 2);
    const QString dwi = storeImage("DOE", "20240101", "DWI", 4, 1);
    const QString other = storeImage("ROE", "20240102", "CT", 1, 1);
    window_->refreshdbdisplay();
    selectRows("GlobalGrid", {0});
    emit window_->findChild<StoreGrid*>(QStringLiteral("GlobalGrid"))->rowChosen(0);  // DOE
    ASSERT_EQ(window_->selection().SELECTEDPATIENT, QStringLiteral("DOE"));
    // Series 3 comes first in series-number order.
    emit window_->findChild<StoreGrid*>(QStringLiteral("SeriesGrid"))->rowChosen(0);
    selectRows("SeriesGrid", {0});
    // Selecting one series row yields both of its files, in image order.
    EXPECT_EQ(window_->SelectGridFiles(), (QStringList{t1a, t1b}));

    prompter_.answers = {false};
    clickButton(*window_, "PatDelBtn");
    EXPECT_EQ(prompter_.questions.last(), QStringLiteral("Deleting Selected DataBase Item(s)...|Are you Sure ?"));
    EXPECT_TRUE(QFileInfo::exists(t1a));
    EXPECT_EQ(rowCount(window_->index()), 4);
    EXPECT_FALSE(auditText().contains(QStringLiteral("Patient Deletion")));

    // Selected afresh, so the second attempt does not depend on what the refused one left
    // selected.
    selectRows("SeriesGrid", {0});
    prompter_.answers = {true};
    clickButton(*window_, "PatDelBtn");
    EXPECT_FALSE(QFileInfo::exists(t1a));
    // The emptied series folder goes with its files, while DWI in the same date folder stays.
    EXPECT_FALSE(QFileInfo::exists(store_ + QStringLiteral("DOE/20240101/T1")));
    EXPECT_TRUE(QFileInfo::exists(dwi));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_EQ(rowCount(window_->index()), 2);
    EXPECT_TRUE(auditText().contains(QStringLiteral(": Patient Deletion\n")));
    // The selected patient's row is selected again after the refresh.
    EXPECT_EQ(grid("GlobalGrid")->selectionModel()->selectedRows().size(), 1);
    // One of DOE's two series is left, so the series grid was filled again too.
    EXPECT_EQ(grid("SeriesGrid")->model()->rowCount(), 1);
}

TEST_F(ManagerActionsTest, DeleteEverythingLogsWhateverTheAnswerAndKeepsStoreFiles) {
    const QString image = storeImage("DOE", "20240101", "T1", 3, 1);
    // This file lies directly in the store and has no record, so the deletion must find it on disk
    // rather than through the index.
    QFile staged(store_ + QStringLiteral("staged.dcm"));
    staged.open(QIODevice::WriteOnly);
    staged.close();
    staged.open(QIODevice::ReadWrite);
    staged.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    staged.close();

    prompter_.answers = {false};
    clickButton(*window_, "ClearBtn");
    EXPECT_EQ(prompter_.questions.last(), QStringLiteral("Deleting Whole DataBase Items...|Are you Sure ?"));
    EXPECT_TRUE(QFileInfo::exists(image));
    // The entry is written although the answer was no.
    EXPECT_EQ(auditText().count(QStringLiteral(": Delete DataBase\n")), 1);

    prompter_.answers = {true};
    clickButton(*window_, "ClearBtn");
    // Two entries, the refused attempt's included, show that the log itself survives the deletion.
    EXPECT_EQ(auditText().count(QStringLiteral(": Delete DataBase\n")), 2);
    EXPECT_FALSE(QFileInfo::exists(image));
    EXPECT_FALSE(QFileInfo::exists(store_ + QStringLiteral("DOE")));
    EXPECT_FALSE(QFileInfo::exists(staged.fileName()));
    // The database file is kept and only emptied.
    EXPECT_TRUE(QFileInfo::exists(store_ + QStringLiteral("dcmdata.db")));
    EXPECT_EQ(rowCount(window_->index()), 0);
    EXPECT_TRUE(prompter_.messages.isEmpty());
}

TEST_F(ManagerActionsTest, TimerTickKeepsAMultipleSelection) {
    storeImage("A", "1", "S", 1, 1);
    storeImage("B", "1", "S", 1, 1);
    storeImage("C", "1", "S", 1, 1);
    window_->refreshdbdisplay();
    // No row is chosen here, so the refresh in the tick has only the selection itself to go by and
    // must bring back both rows.
    selectRows("GlobalGrid", {0, 2});
    tick(*window_);
    EXPECT_EQ(grid("GlobalGrid")->selectionModel()->selectedRows().size(), 2);

    selectRows("GlobalGrid", {1});
    emit window_->findChild<StoreGrid*>(QStringLiteral("GlobalGrid"))->rowChosen(1);
    tick(*window_);
    const QModelIndexList rows = grid("GlobalGrid")->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    // Compared by name as well as by count: a refresh that selected some other single row would
    // pass the count.
    EXPECT_EQ(rows.first().data().toString(), QStringLiteral("B"));
}

TEST_F(ManagerActionsTest, SettingsAndExitCommandsWriteTheirEntries) {
    // A plain widget serves as the settings window, since the button only has to show it. The
    // second click must leave it visible, not hide it, and log again.
    QWidget settings;
    window_->setSettingsWindow(&settings);
    clickButton(*window_, "SettingsBtn");
    clickButton(*window_, "SettingsBtn");
    EXPECT_TRUE(settings.isVisible());
    EXPECT_EQ(auditText().count(QStringLiteral(": Application Settings\n")), 2);

    window_->show();
    QSignalSpy closed(window_.get(), &ManagerWindow::closed);
    window_->appendConsoleLine(QStringLiteral("last console line"));
    clickButton(*window_, "ExitBtn");
    EXPECT_EQ(closed.count(), 1);
    // The exit entry is followed by a blank line and then the console's text, which shows that the
    // entry carries a copy of the console.
    EXPECT_TRUE(auditText().endsWith(QStringLiteral(": Exit Application\n\nlast console line\n")));
}

// A modal box would hold every later pass until someone clicks it.
TEST_F(ManagerActionsTest, DatabaseErrorDuringAPassIsToldOnceWithoutABoxAndTheNextPassSorts) {
    // With no minimum age, the staged file is ready for sorting on the first tick.
    window_->sorter().setMinimumAge(std::chrono::milliseconds(0));
    const QString staged = store_ + QStringLiteral("in.dcm");
    ASSERT_TRUE(writeImage(staged, ImageSpec{}));
    backdate(staged, 10);
    // Makes SQLite refuse writes on the window's own connection while reads still work, so the
    // pass fails at the point of recording the file.
    ASSERT_TRUE(QSqlQuery(window_->index().database()).exec(QStringLiteral("PRAGMA query_only = 1")));
    tick(*window_);
    tick(*window_);
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
    const QString error = QStringLiteral("DataBase error: attempt to write a readonly database");
    // Two failing passes leave a single line, so the repeated error is not told again.
    EXPECT_EQ(window_->consoleText().count(error), 1) << window_->consoleText().toStdString();
    EXPECT_EQ(auditText().count(QStringLiteral(": ") + error), 1);
    // The file stays where it was staged, which is what lets a later pass take it.
    EXPECT_TRUE(QFileInfo::exists(staged));

    ASSERT_TRUE(QSqlQuery(window_->index().database()).exec(QStringLiteral("PRAGMA query_only = 0")));
    // No restart is needed: once writes are allowed, the next tick records the file and moves it
    // out of its staging place.
    tick(*window_);
    EXPECT_EQ(rowCount(window_->index()), 1);
    EXPECT_FALSE(QFileInfo::exists(staged));
    EXPECT_TRUE(prompter_.messages.isEmpty());
}

// Every audit entry copies the console: a fault repeated each tick must not grow it without end.
TEST_F(ManagerActionsTest, ConsoleKeepsOnlyItsLastLines) {
    for (int i = 0; i < 5000; ++i) window_->appendConsoleLine(QStringLiteral("line %1").arg(i));
    const QStringList lines = window_->consoleText().split(QLatin1Char('\n'));
    // Only an upper bound is checked, so the trimming may drop several lines at a time, provided
    // the newest one stays.
    EXPECT_LE(lines.size(), 1000);
    EXPECT_EQ(lines.last(), QStringLiteral("line 4999"));
}

// A command line runs without a shell: its words reach the program literally, and its output,
// standard error included, follows what the console held.
TEST_F(ManagerActionsTest, CommandLineOutputIsAppendedToTheConsoleWithoutAShell) {
    QTemporaryDir work;
    // A shell would run the touch below in the current directory, so an empty one makes the stray
    // file easy to detect.
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    window_->appendConsoleLine(QStringLiteral("before"));
    // Here sh is itself the program, and the quoted part reaches it as one argument. The last word
    // ends without a newline, yet the next output must start on its own line.
    window_->RunProcess(QStringLiteral("sh -c \"echo one; echo two >&2; printf three\""));
    // The words reach echo as $(touch, pwned), a  b and ; and are printed with single spaces
    // between them; the double space survives because the quotes keep it inside one word.
    window_->RunProcess(QStringLiteral("echo $(touch pwned) \"a  b\" ;"));
    window_->RunProcess(QStringLiteral("no-such-program-here x"));
    const QStringList lines = window_->consoleText().split(QLatin1Char('\n'));
    // One line from before, three from sh, one from echo and one for the program that could not
    // start.
    ASSERT_EQ(lines.size(), 6) << window_->consoleText().toStdString();
    EXPECT_EQ(lines.mid(0, 5), (QStringList{QStringLiteral("before"), QStringLiteral("one"), QStringLiteral("two"),
                                            QStringLiteral("three"), QStringLiteral("$(touch pwned) a  b ;")}));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Unable to run no-such-program-here x: "))) << lines[5].toStdString();
    EXPECT_FALSE(QFileInfo::exists(work.path() + QStringLiteral("/pwned")));
    // Leaves the temporary directory before it is removed, so that later tests do not run in a
    // directory that no longer exists.
    QDir::setCurrent(QDir::tempPath());
}

}  // namespace
