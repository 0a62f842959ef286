// Export of the selected grid rows: the store's own layout, or renumbered files with a
// DICOMDIR that dcmmkdir writes and dcmdump reads back; success only when all of it worked.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#include "common/DicomDirReader.h"
#include "dialogs/FileChooser.h"
#include "dialogs/MenuMarks.h"
#include "manager/window/ManagerWindow.h"
#include "support/ManagerTestSupport.h"
#include "support/NetworkTestSupport.h"
#include "support/TransferFixtures.h"
#include "support/WindowDriving.h"

using namespace qv;
using namespace qv::test;

namespace {

// Answers the window's dialogs without showing them. An empty folder counts as a cancelled dialog,
// and choosing files is cancelled every time, which the menu test uses to enter import mode
// without importing.
class ChosenFolder : public FileChooser {
public:
    QString folder;
    std::optional<QStringList> chooseFiles(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> chooseFolder(const QString&, const QString&) override {
        return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    }
};

// A file that cannot be opened reads as empty, so a comparison says something only if one side is
// known to exist and to hold data.
QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives each test its own window with five stored images of one patient, whose row is selected, so
// that a test has only to set the folder and trigger a menu item.
class DicomExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // Exporting with a DICOMDIR needs the tool in the installation's bin folder; the failure
        // test removes this link again.
        linkTool(install_.app, "dcmmkdir");
        window_ = std::make_unique<ManagerWindow>(install_.app, install_.home, prompter_, HRFASTDISPSTATE_);
        auto chooser = std::make_unique<ChosenFolder>();
        // Taken before the move, since the window owns the chooser from then on.
        chooser_ = chooser.get();
        window_->setFileChooser(std::move(chooser));
        // One patient, two series of three and two images.
        const QString src = install_.root.path() + QStringLiteral("/src/");
        QStringList files = makeSeriesFiles(src + QStringLiteral("a"), QStringLiteral("EXPORT^PAT"), QStringLiteral("1.2.9"),
                                            QStringLiteral("1.2.9.1"), 1, QStringLiteral("AX"), 3);
        files << makeSeriesFiles(src + QStringLiteral("b"), QStringLiteral("EXPORT^PAT"), QStringLiteral("1.2.9"),
                                 QStringLiteral("1.2.9.2"), 2, QStringLiteral("COR"), 2);
        ASSERT_EQ(files.size(), 5);
        ASSERT_TRUE(storeThroughStaging(*window_, files));
        auto* patients = window_->findChild<QTableView*>(QStringLiteral("GlobalGrid"));
        // With the patient's row selected and no series selected, SelectGridFiles returns the
        // files of both series, 3 + 2 = 5. A series left selected could narrow the export.
        patients->selectionModel()->select(patients->model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        window_->findChild<QTableView*>(QStringLiteral("SeriesGrid"))->selectionModel()->clearSelection();
        stored_ = window_->SelectGridFiles();
        ASSERT_EQ(stored_.size(), 5);
        // Drops what the preparation reported, so the tests can compare the complete list of
        // messages.
        prompter_.messages.clear();
    }

    TempInstall install_;
    ScriptedPrompter prompter_;
    bool HRFASTDISPSTATE_ = false;
    // Declared after the installation and the prompter, hence destroyed before them.
    std::unique_ptr<ManagerWindow> window_;
    ChosenFolder* chooser_ = nullptr;
    // The five files in the order SelectGridFiles gave them; the regular export test builds its
    // expected list in this order.
    QStringList stored_;
};

}  // namespace

// The menu's ticks and bold default marks follow each choice; hovering over "Export Dicom
// Files" only opens its submenu, a click on it switches back to export and exports nothing.
TEST_F(DicomExportTest, TheMenuMarksTheModeAndOnlyAClickOnExportSwitchesBack) {
    auto* IOMn = window_->findChild<QMenu*>(QStringLiteral("IOMn"));
    ASSERT_NE(IOMn, nullptr);
    auto item = [&](const char* name) { return IOMn->findChild<QAction*>(QLatin1String(name)); };
    QAction* ExportDcmMn = item("ExportDcmMn");
    ASSERT_NE(ExportDcmMn, nullptr);
    // Lists the tick and then the bold mark of each item in the fixed order of the names, so the
    // expected lists below have to follow that order. An item with both appears twice, as
    // "ImportDcmMn" and "default ImportDcmMn".
    auto marked = [&] {
        QStringList names;
        for (const char* name : {"ExportDcmMn", "RegExportMn", "DDirExportMn", "ImportDcmMn"}) {
            const QAction* a = item(name);
            if (a->isChecked()) names << QLatin1String(name);
            if (hasDefaultMark(a)) names << QStringLiteral("default ") + QLatin1String(name);
        }
        return names;
    };
    // Export is marked on two levels, the entry itself and the regular variant in its submenu.
    // Import clears both, so its list has just two names.
    const QStringList exportRegular{QStringLiteral("ExportDcmMn"), QStringLiteral("default ExportDcmMn"),
                                    QStringLiteral("RegExportMn"), QStringLiteral("default RegExportMn")};
    EXPECT_EQ(marked(), exportRegular);

    triggerAction(*window_, "ImportDcmMn");  // the file dialog is cancelled
    const QStringList importing{QStringLiteral("ImportDcmMn"), QStringLiteral("default ImportDcmMn")};
    EXPECT_EQ(marked(), importing);
    auto* button = window_->findChild<QPushButton*>(QStringLiteral("IONodeBtn"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Import"));

    // The menu has to be open before the mouse events, and the point is taken from the laid out
    // position of the entry.
    IOMn->popup(QPoint(0, 0));
    const QPoint onExport = IOMn->actionGeometry(ExportDcmMn).center();
    QTest::mouseMove(IOMn, onExport);
    // Opened directly, so the check does not have to wait for the delay with which a menu opens
    // its submenu.
    ExportDcmMn->menu()->popup(IOMn->mapToGlobal(onExport));  // the submenu the hover opens
    EXPECT_EQ(marked(), importing);
    EXPECT_EQ(button->text(), QStringLiteral("Import"));
    ExportDcmMn->menu()->hide();

    // One click restores the marks of both levels and the button's text, the same state as at the
    // start.
    QTest::mouseClick(IOMn, Qt::LeftButton, {}, onExport);
    EXPECT_EQ(marked(), exportRegular);
    EXPECT_EQ(button->text(), QStringLiteral("Export"));
    EXPECT_TRUE(prompter_.messages.isEmpty());
    IOMn->hide();
}

// Compares names and bytes: each stored file must appear below the target under its path relative
// to the store, and nothing else may be there.
TEST_F(DicomExportTest, RegularExportRecreatesTheStoreLayout) {
    const QString target = install_.root.path() + QStringLiteral("/out");
    QDir().mkpath(target);
    chooser_->folder = target;
    triggerAction(*window_, "RegExportMn");
    EXPECT_EQ(prompter_.messages, QStringList{QStringLiteral("Files successfully exported to selected folder")});
    const QString store = window_->folders().STOREPATH;
    QStringList expected;
    for (const QString& file : stored_) {
        // For a file of the first series this gives EXPORT_PAT/20240102/AX/ and the file name, so
        // joining it to the target yields the place of the copy.
        const QString relative = QDir(store).relativeFilePath(file);
        expected << relative;
        EXPECT_EQ(contentsOf(target + QLatin1Char('/') + relative), contentsOf(file)) << relative.toStdString();
    }
    // Compares order as well as content, so filesBelow has to list the paths in the order of the
    // selection.
    EXPECT_EQ(filesBelow(target), expected);
    EXPECT_TRUE(expected.first().startsWith(QStringLiteral("EXPORT_PAT/20240102/AX/")));
}

TEST_F(DicomExportTest, DicomDirExportIsReadBackWithOneImageRecordPerImage) {
    const QString target = install_.root.path() + QStringLiteral("/media");
    QDir().mkpath(target);
    chooser_->folder = target;
    triggerAction(*window_, "DDirExportMn");
    EXPECT_EQ(prompter_.messages, QStringList{QStringLiteral("Files successfully exported to selected folder")});
    // The file number runs on across the series while the folder changes: the first series gives
    // 0/0/0 to 0/0/2 and the second goes on with 0/1/3 and 0/1/4.
    EXPECT_EQ(filesBelow(target), (QStringList{QStringLiteral("0/0/0"), QStringLiteral("0/0/1"), QStringLiteral("0/0/2"),
                                               QStringLiteral("0/1/3"), QStringLiteral("0/1/4"), QStringLiteral("DICOMDIR")}));
    // Two independent readers check the directory: the text dump here and readDicomDir at the end.
    const QString dump = dumpOf(target + QStringLiteral("/DICOMDIR"));
    EXPECT_EQ(dump.count(QStringLiteral("(0004,1430) CS [IMAGE]")), 5) << dump.toStdString();
    // (0004,1500) is the referenced file ID, whose parts are separated by a backslash where the
    // disk has a slash: 0/1/3 is recorded as 0\1\3.
    for (const char* id : {"0\\0\\0", "0\\0\\1", "0\\0\\2", "0\\1\\3", "0\\1\\4"})
        EXPECT_TRUE(dump.contains(QStringLiteral("(0004,1500) CS [%1]").arg(QLatin1String(id)))) << id;
    EXPECT_EQ(readDicomDir(QFile::encodeName(target + QStringLiteral("/DICOMDIR")).toStdString()).imageFileIds.size(), 5u);
}

TEST_F(DicomExportTest, FailuresAreReportedNeverAsSuccess) {
    struct Case {
        const char* name;
        bool dicomdir;
        // Called in the loop just before its own case and not while the table is built, so a
        // change made for one case does not reach the cases before it.
        std::function<QString()> prepare;  // returns the chosen folder
    };
    const QString root = install_.root.path();
    const Case cases[] = {
        {"read-only folder, regular", false,
         [&] {
             const QString t = root + QStringLiteral("/ro1");
             QDir().mkpath(t);
             // Read and execute without write: the folder can be entered and listed, but no entry
             // can be created in it.
             QFile::setPermissions(t, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             // Permission bits do not stop root: a file where the patient folder goes does.
             if (::geteuid() == 0) QFile(t + QStringLiteral("/EXPORT_PAT")).open(QIODevice::WriteOnly);
             return t;
         }},
        {"read-only folder, DICOMDIR", true,
         [&] {
             const QString t = root + QStringLiteral("/ro2");
             QDir().mkpath(t);
             // The renumbered files go below a folder named 0, so a file of that name blocks even
             // root. It is created before the write permission goes.
             if (::geteuid() == 0) QFile(t + QStringLiteral("/0")).open(QIODevice::WriteOnly);
             QFile::setPermissions(t, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return t;
         }},
        {"dcmmkdir missing", true,
         [&] {
             // The link is not restored, so this case has to stay the last one that exports with a
             // DICOMDIR.
             QFile::remove(install_.app + QStringLiteral("bin/dcmmkdir"));
             const QString t = root + QStringLiteral("/notool");
             QDir().mkpath(t);
             return t;
         }},
    };
    for (const Case& c : cases) {
        chooser_->folder = c.prepare();
        prompter_.messages.clear();
        if (c.dicomdir)
            triggerAction(*window_, "DDirExportMn");
        else
            triggerAction(*window_, "RegExportMn");
        // Exactly one message: a failure followed by a report of success would make two.
        ASSERT_EQ(prompter_.messages.size(), 1) << c.name;
        EXPECT_TRUE(prompter_.messages.first().startsWith(QStringLiteral("Export to ") + chooser_->folder + QStringLiteral(" failed")))
            << c.name << ": " << prompter_.messages.first().toStdString();
        // Gives the write permission back, without which entries in the folder could not be
        // deleted during cleanup by an ordinary user.
        QFile::setPermissions(chooser_->folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// The two ways to export nothing differ in what the user sees: a cancelled dialog is silent, while
// an empty selection is explained in a message.
TEST_F(DicomExportTest, CancelledOrEmptySelectionExportsNothing) {
    chooser_->folder.clear();
    triggerAction(*window_, "RegExportMn");
    EXPECT_TRUE(prompter_.messages.isEmpty());

    const QString target = install_.root.path() + QStringLiteral("/none");
    QDir().mkpath(target);
    chooser_->folder = target;
    // The series selection was already cleared in SetUp, so with the patient's row gone no file is
    // left to export, although a folder has been chosen.
    window_->findChild<QTableView*>(QStringLiteral("GlobalGrid"))->selectionModel()->clearSelection();
    triggerAction(*window_, "DDirExportMn");
    EXPECT_EQ(prompter_.messages, QStringList{QStringLiteral("No series selected: nothing was exported")});
    EXPECT_TRUE(filesBelow(target).isEmpty());
}
