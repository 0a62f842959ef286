// Start-up in a temporary application folder: dcmshare tree, docker.ini, dcmdata.db with its
// schema, audit.log, the default-folder fall-back, and what a second start leaves alone.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <optional>

#include "manager/window/ManagerWindow.h"
#include "support/ManagerTestSupport.h"
#include "support/WindowDriving.h"

using namespace qv;
using namespace qv::test;

namespace {

QByteArray digestOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Keeps line ends and blank lines, which the audit log check needs because it matches the whole
// text.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The tests set or remove USER for the whole process, so the fixture puts it back afterwards and
// no later test sees the change.
class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        savedUser_ = qgetenv("USER");
        // qgetenv gives an empty value both for an unset and for an empty variable, so whether it
        // was set is kept apart.
        hadUser_ = qEnvironmentVariableIsSet("USER");
    }
    void TearDown() override {
        if (hadUser_)
            qputenv("USER", savedUser_);
        else
            qunsetenv("USER");
    }
    QByteArray savedUser_;
    bool hadUser_ = false;
};

TEST_F(StartUpTest, ConfiguredIncomingFolderBuildsStoreBesideItAndSecondStartKeepsDatabase) {
    TempInstall install;
    const QString data = install.root.path() + QStringLiteral("/data/");
    QDir().mkpath(data + QStringLiteral("Incoming"));
    const QStringList settings{QStringLiteral("@") + data + QStringLiteral("Incoming/"), QStringLiteral("0"),
                               QStringLiteral("10.0.0.5"), QStringLiteral("QVLOCAL"), QStringLiteral("11112"),
                               QStringLiteral("10.0.0.9"), QStringLiteral("PACS"), QStringLiteral("104")};
    install.writeFile(install.app + QStringLiteral("dbdefaults.ini"), settings);
    // Five old lines, of which a start replaces the first two with the exchange folders and must
    // leave the other three as they are.
    install.writeFile(install.app + QStringLiteral("docker.ini"),
                      {QStringLiteral("old0"), QStringLiteral("old1"), QStringLiteral("keep2"), QStringLiteral("keep3"),
                       QStringLiteral("keep4")});
    // The name is set before the first start but is expected in the log only after the second,
    // since the first start writes just the creation line.
    qputenv("USER", "radiographer");

    const QString store = data + QStringLiteral("dcmshare/dcmdata/");
    QByteArray firstDigest;
    {
        // The block ends the first window's life before the sqlite3 tool and the digest read the
        // database file.
        ScriptedPrompter prompter;
        bool HRFASTDISPSTATE = false;
        ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
        EXPECT_TRUE(prompter.messages.isEmpty());
        EXPECT_EQ(window.folders().STOREPATH, store);
        EXPECT_EQ(window.folders().DBPATH, store);
        for (const char* sub : {"dcmshare", "dcmshare/dcmdata", "dcmshare/input", "dcmshare/input/dicom-series-in",
                                "dcmshare/output", "dcmshare/output/dicom-series-out"})
            EXPECT_TRUE(QFileInfo(data + QLatin1String(sub)).isDir()) << sub;
        EXPECT_EQ(install.lines(install.app + QStringLiteral("docker.ini")),
                  (QStringList{data + QStringLiteral("dcmshare/input/dicom-series-in/"),
                               data + QStringLiteral("dcmshare/output/dicom-series-out/"), QStringLiteral("keep2"),
                               QStringLiteral("keep3"), QStringLiteral("keep4")}));
        EXPECT_EQ(install.lines(install.app + QStringLiteral("dbdefaults.ini")), settings);
        EXPECT_EQ(window.nodes().LOCALDICOMAET, QStringLiteral("QVLOCAL"));
        EXPECT_EQ(window.nodes().LOCALDICOMIP, QStringLiteral("10.0.0.5"));
        EXPECT_EQ(window.nodes().DCMNODES[0], (TDcmNodesRec{"PACS", "10.0.0.9", "104"}));
        // A node the file does not mention stays a default record.
        EXPECT_EQ(window.nodes().DCMNODES[1], TDcmNodesRec{});

        const auto* timer = window.findChild<QTimer*>(QStringLiteral("DCMTimer"));
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        // The interval is in milliseconds, so the timer fires every ten seconds.
        EXPECT_EQ(timer->interval(), 10000);
    }

    // The schema as the sqlite3 tool reads it back: the statements exactly as written.
    QProcess sqlite;
    // This needs the sqlite3 command-line program on the search path; if it cannot start, the wait
    // below returns false and the test stops. Sorting by type in descending order puts "table"
    // before "index", which fixes the order of the two statements.
    sqlite.start(QStringLiteral("sqlite3"),
                 {store + QStringLiteral("dcmdata.db"),
                  QStringLiteral("SELECT sql FROM sqlite_master WHERE name IN ('DCMDATA', 'Data_id_idx') ORDER BY type DESC")});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    const QString schema = QString::fromUtf8(sqlite.readAllStandardOutput());
    // SQLite keeps the text of a CREATE statement, so a change of spacing, quoting or column order
    // in the schema fails here too, even if the table would work the same.
    EXPECT_EQ(schema, QStringLiteral(
                          "CREATE TABLE \"DCMDATA\"( \"id\" Integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"Patient_Name\" "
                          "Char(128) NOT NULL, \"Study_Date\" Char(32) NOT NULL, \"Study_Modality\" Char(2) NOT NULL, "
                          "\"Study_Description\" Char(128) NOT NULL, \"Study_Accession\" Char(32) NOT NULL, "
                          "\"Institution\" Char(128) NOT NULL, \"Patient_ID\" Char(32) NOT NULL, \"Patient_DOB\" "
                          "Char(32) NOT NULL, \"Patient_Sex\" Char(1) NOT NULL, \"Referring_Physician\" Char(128) NOT "
                          "NULL, \"Serie_Name\" Char(128) NOT NULL, \"Serie_Number\" Integer NOT NULL, "
                          "\"Image_Number\" Integer NOT NULL, \"Image_File\" Char(255) NOT NULL)\n"
                          "CREATE UNIQUE INDEX \"Data_id_idx\" ON \"DCMDATA\"( \"id\" )\n"));

    const QStringList log = install.lines(store + QStringLiteral("audit.log"));
    // One line exactly: the start that creates the log adds no "Started by" entry.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Log creation date: \\d{1,2}-\\d{1,2}-\\d\\d( \\d\\d:\\d\\d:\\d\\d)?$"))
                    .match(log[0])
                    .hasMatch())
        << log[0].toStdString();

    // Taken after the first window is gone, so that its last writes are included.
    firstDigest = digestOf(store + QStringLiteral("dcmdata.db"));
    {
        ScriptedPrompter prompter;
        bool HRFASTDISPSTATE = false;
        ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
    }
    // Equal digests mean that the second start left the database byte for byte as it was, which
    // rules out a rebuild.
    EXPECT_EQ(digestOf(store + QStringLiteral("dcmdata.db")), firstDigest);
    const QString second = readAll(store + QStringLiteral("audit.log"));
    // The second start appends: the creation line stays on top, a blank line follows, then the
    // entry with the user's name and two blank lines.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Log creation date: [^\\n]*\\n\\n \\*\\*\\*\\*\\*\\* "
                                                  "\\d{1,2}-\\d{1,2}-\\d\\d( \\d\\d:\\d\\d:\\d\\d)?: Application "
                                                  "Started by: radiographer\\n\\n\\n$"))
                    .match(second)
                    .hasMatch())
        << second.toStdString();
}

// When writeSettings is false no file is written and line0 goes unused.
struct DefaultCase {
    const char* name;
    bool writeSettings;
    QString line0;  // "%root" stands for the temporary root
};

TEST_F(StartUpTest, FallsBackToHomeDocumentsWithMessage) {
    // Each case breaks one condition. The "no @" case names a folder that does exist, so the
    // missing sign alone causes the fall-back.
    const DefaultCase cases[] = {
        {"no dbdefaults.ini", false, {}},
        {"empty line 0", true, QString()},
        {"no @", true, QStringLiteral("%root/data/Incoming/")},
        {"missing folder", true, QStringLiteral("@%root/nowhere/Incoming/")},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempInstall install;
        QDir().mkpath(install.root.path() + QStringLiteral("/data/Incoming"));
        const QStringList rest{QStringLiteral("1"), QStringLiteral("127.0.0.1"), QStringLiteral("HOSTAE"),
                               QStringLiteral("4006")};
        // The line is copied because replace() changes the string in place and the case is const.
        if (c.writeSettings)
            install.writeFile(install.app + QStringLiteral("dbdefaults.ini"),
                              QStringList{QString(c.line0).replace(QStringLiteral("%root"), install.root.path())} + rest);
        qunsetenv("USER");

        ScriptedPrompter prompter;
        bool HRFASTDISPSTATE = false;
        ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
        const QString incoming = install.home + QStringLiteral("Documents/Incoming");
        // The comparison is with a list of one, so a second message at start-up would fail as
        // well.
        EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Default Database directory selected: \r\n") + incoming});
        EXPECT_TRUE(QFileInfo(incoming).isDir());
        EXPECT_EQ(window.folders().STOREPATH, install.home + QStringLiteral("Documents/dcmshare/dcmdata/"));
        const QStringList settings = install.lines(install.app + QStringLiteral("dbdefaults.ini"));
        // Holds without a settings file too: the start then writes one with at least the five
        // leading lines, and the index below is valid.
        ASSERT_GE(settings.size(), 5);
        // The chosen folder is written back with "@" and a closing slash, the form in which the
        // first test's start accepts a folder.
        EXPECT_EQ(settings[0], QStringLiteral("@") + incoming + QStringLiteral("/"));
        if (c.writeSettings) {
            EXPECT_EQ(settings.mid(1), rest);
        }
        // There was no docker.ini before, so it holds the two folders and no further lines.
        EXPECT_EQ(install.lines(install.app + QStringLiteral("docker.ini")),
                  (QStringList{install.home + QStringLiteral("Documents/dcmshare/input/dicom-series-in/"),
                               install.home + QStringLiteral("Documents/dcmshare/output/dicom-series-out/")}));
        EXPECT_TRUE(QFileInfo::exists(window.folders().STOREPATH + QStringLiteral("dcmdata.db")));
    }
}

// An index cut short or emptied would otherwise show as an empty store.
TEST_F(StartUpTest, CutAndEmptyIndexFilesAreToldAtStartUp) {
    TempInstall install;
    QString dbFile;
    {
        ScriptedPrompter prompter;
        bool HRFASTDISPSTATE = false;
        ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
        // The path is taken from the window, as the store lies in the fall-back folder here.
        dbFile = window.index().fileName();
        // One transaction around all inserts spares a commit for each row. The rows count only
        // once commit() has succeeded.
        IndexTransaction rows(window.index());
        ASSERT_TRUE(rows.begun());
        // So many rows spread the table over many pages, and cutting the file in half then removes
        // pages that the database still refers to.
        for (int i = 0; i < 3000; ++i) {
            DICOMdata h;
            h.PATIENTNAME = "PATIENT_" + std::to_string(i % 50);
            h.STUDYDATE = "20200101";
            h.SERIENAME = "T1";
            h.IMAGENUM = i;
            ASSERT_TRUE(window.index().addtodatabase(h, QStringLiteral("/store/file%1.dcm").arg(i)));
        }
        ASSERT_TRUE(rows.commit());
        // Closed before the file is shortened below, so that no open connection still holds the
        // old content.
        window.index().close();
    }
    struct Case {
        const char* name;
        std::function<qint64(qint64)> keep;  // bytes of the file to keep
        QString message;
        bool freshIndex;  // an empty index with its table afterwards
    };
    // Both cases work on the same file in turn: the first leaves half of it, and the second cuts
    // whatever is there to zero bytes, so it does not depend on the first.
    const Case cases[] = {
        {"cut in half", [](qint64 size) { return size / 2; },
         QStringLiteral("The DataBase %1 is damaged (database disk image is malformed): re-index the DataBase to build it "
                        "again from the stored images"),
         false},
        {"empty", [](qint64) { return 0; }, QStringLiteral("The DataBase file %1 was empty and has been created again"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(dbFile);
        ASSERT_TRUE(f.resize(c.keep(f.size())));
        ScriptedPrompter prompter;
        bool HRFASTDISPSTATE = false;
        ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
        // The two states are told apart: damage is reported with the advice to re-index, while an
        // empty file is reported as already created again.
        EXPECT_EQ(prompter.messages, QStringList{c.message.arg(dbFile)});
        if (c.freshIndex) {
            // An empty string is the good answer from checkdbase. The damaged case is left out
            // because the start does not claim to have repaired that file.
            EXPECT_EQ(window.index().checkdbase(), QString());
            EXPECT_GT(QFileInfo(dbFile).size(), 0);
        }
    }
}

// An index file carried over from an earlier installation (the table and its id index) gets
// the indexes that keep the grids fast; one that cannot take them is used all the same, and
// the start-up says why the store may be slow.
TEST_F(StartUpTest, EarlierIndexFileGainsItsIndexesOrSaysWhyTheStoreMayBeSlow) {
    TempInstall install;
    const QString data = install.root.path() + QStringLiteral("/data/");
    QDir().mkpath(data + QStringLiteral("Incoming"));
    install.writeFile(install.app + QStringLiteral("dbdefaults.ini"),
                      {QStringLiteral("@") + data + QStringLiteral("Incoming/"), QStringLiteral("0"),
                       QStringLiteral("127.0.0.1"), QStringLiteral("QVLOCAL"), QStringLiteral("11112")});
    const QString store = data + QStringLiteral("dcmshare/dcmdata/");
    QDir().mkpath(store);
    const QString dbFile = store + QStringLiteral("dcmdata.db");
    const QString newFile = install.root.path() + QStringLiteral("/new.db");
    // The reference file comes from the current createdbase(), so the comparison at the end
    // follows the schema when an index is added to it.
    ASSERT_TRUE(ImageIndex(newFile, QStringLiteral("start-up-new")).createdbase().isEmpty());
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        // The second round must not start from the file that the first one has already upgraded.
        QFile::remove(dbFile);
        ASSERT_TRUE(writeEarlierIndexFile(dbFile));
        {
            // The block closes this connection before the file is made read-only and the window
            // opens it.
            ImageIndex earlier(dbFile, QStringLiteral("start-up-earlier"));
            for (const char* name : {"DOE", "ROE"}) {
                DICOMdata h;
                h.PATIENTNAME = name;
                ASSERT_TRUE(earlier.addtodatabase(h, store + QLatin1String(name) + QStringLiteral(".dcm")));
            }
        }
        // Read before the window starts, as the yardstick that adding indexes changes no row.
        const QString content = tableContent(dbFile);
        // Optional, because the writable round needs no lock and the other one has to lift it
        // before the round ends.
        std::optional<ReadOnlyPath> unwritable;
        if (readOnly) {
            unwritable.emplace(dbFile);
            // Some users can write in spite of the file mode, and the expected message would then
            // never come. Skipping ends the whole test, with the writable round already done.
            if (!unwritable->ok()) GTEST_SKIP() << "this file system cannot make a file read-only for this user";
        }
        ScriptedPrompter prompter;
        bool HRFASTDISPSTATE = false;
        ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
        if (readOnly)
            EXPECT_EQ(prompter.messages,
                      QStringList{QStringLiteral("The DataBase ") + dbFile +
                                  QStringLiteral(" cannot take the indexes that keep it fast (attempt to write a "
                                                 "readonly database): the store may be slow")});
        else
            EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
        // Both rows reach the grid in either round: a file that cannot take the indexes is still
        // opened and read.
        EXPECT_EQ(window.findChild<QTableView*>(QStringLiteral("GlobalGrid"))->model()->rowCount(), 2);
        window.index().close();
        // The index is closed first, then the file becomes writable again, so that the next steps
        // and the clean-up meet an ordinary file.
        unwritable.reset();
        EXPECT_EQ(tableContent(dbFile), content);
        // One line for both rounds: the statements must equal the reference when the file was
        // writable and must differ when it was read-only.
        EXPECT_EQ(indexStatements(dbFile) == indexStatements(newFile), !readOnly);
    }
}

// The file counts in megabytes and the listener in bytes: "1024" becomes 1024 shifted left by 20,
// which is 1073741824.
TEST_F(StartUpTest, StagingMarginIsReadFromItsFileInWholeMegabytes) {
    struct Case {
        const char* line;  // nullptr: no file
        quint64 margin;
        bool told;
    };
    // The blanks around "0" are ignored, and zero is a margin of its own, not a sign for the
    // default. A fraction or a negative number falls back to the default and is reported; a
    // missing file gives the default silently.
    const Case cases[] = {
        {nullptr, kDefaultStagingMargin, false},
        {"1024", 1024ull << 20, false},
        {" 0 ", 0, false},
        {"1.5", kDefaultStagingMargin, true},
        {"-20", kDefaultStagingMargin, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "no file");
        TempInstall install;
        if (c.line) install.writeFile(install.app + QLatin1String(kStagingMarginFile), {QLatin1String(c.line)});
        ScriptedPrompter prompter;
        bool HRFASTDISPSTATE = false;
        ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
        EXPECT_EQ(window.storageListener().freeSpaceMargin(), c.margin);
        // The notice goes to the console text of the window, so this looks there and not at the
        // prompter's messages.
        EXPECT_EQ(window.consoleText().contains(QLatin1String("is not a whole number of megabytes")), c.told);
    }
}

TEST_F(StartUpTest, StartEntryWithoutUserVariableAndModuleButtonsByProgramPresence) {
    TempInstall install;
    // An empty file is enough, because the button depends on the program's presence and the file
    // is not run here. The temporary QFile closes at the end of the statement.
    QFile(install.app + QStringLiteral("Hemora")).open(QIODevice::WriteOnly);
    qunsetenv("USER");
    {
        // This start only creates the log; the entry under test is written by the second one.
        ScriptedPrompter prompter;
        bool HRFASTDISPSTATE = false;
        ManagerWindow first(install.app, install.home, prompter, HRFASTDISPSTATE);
    }
    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
    window.show();
    // Without USER the entry is still written, with nothing between the colon's blank and the line
    // end.
    EXPECT_TRUE(readAll(window.folders().STOREPATH + QStringLiteral("audit.log"))
                    .contains(QStringLiteral(": Application Started by: \n")));

    int enabled = 0;
    for (const char* name : {"ADCCompBtn", "DTICompBtn", "MultibCompBtn", "FTCompBtn", "DCECompBtn", "DSCCompBtn",
                             "ASLCompBtn", "fMRICompBtn", "RSFMRICompBtn", "StrokeDiffBtn", "StrokePerfBtn",
                             "CellsDiffBtn", "AngioGenesisBtn", "VBMBtn", "FlairBtn", "FctCtmBtn", "RSFctCtmBtn",
                             "StctCtmBtn", "BFBtn", "RunQVBtn"}) {
        const auto* button = window.findChild<QToolButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        // A bool adds 0 or 1, so the sum counts enabled buttons, and it must stay at zero because
        // none of their programs is in the folder.
        enabled += button->isEnabled();
    }
    EXPECT_EQ(enabled, 0);
    EXPECT_TRUE(window.findChild<QToolButton*>(QStringLiteral("HMRCompBtn"))->isEnabled());
}

TEST_F(StartUpTest, NodesMenuListsTitledNodesWithTheirOwnIndex) {
    TempInstall install;
    // The middle node has an address and a port but an empty title, which keeps it out of the
    // menu.
    install.writeFile(install.app + QStringLiteral("dbdefaults.ini"),
                      {QStringLiteral("@/nowhere/"), QStringLiteral("0"), QStringLiteral("127.0.0.1"), QStringLiteral("QVM"),
                       QStringLiteral("104"), QStringLiteral("10.0.0.1"), QStringLiteral("PACS"), QStringLiteral("104"),
                       QStringLiteral("10.0.0.2"), QString(), QStringLiteral("105"), QStringLiteral("10.0.0.3"),
                       QStringLiteral("ARCHIVE"), QStringLiteral("106")});
    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
    const auto* menu = window.findChild<QMenu*>(QStringLiteral("DcmNodesMn"));
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    // Joins the text with the stored number. ARCHIVE has to carry 2, its place in the node table,
    // and not 1, its place in the menu; otherwise choosing it would pick the untitled node.
    for (const QAction* a : menu->actions()) entries << QStringLiteral("%1:%2").arg(a->text()).arg(a->data().toInt());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("PACS:0"), QStringLiteral("ARCHIVE:2")}));
    EXPECT_TRUE(menu->actions().first()->isChecked());
    // trigger() acts as a click would, and the window must then report the new choice in place of
    // the first node, which is checked at the start.
    menu->actions().last()->trigger();
    EXPECT_EQ(window.chosenNodeAET(), QStringLiteral("ARCHIVE"));
}

// Four files are dropped on the window. The text file is left out, and the others arrive directly
// in the staging folder without their subfolder.
TEST_F(StartUpTest, DroppedFilesReachStagingOnlyAsDicomUnderTheirOwnName) {
    TempInstall install;
    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    ManagerWindow window(install.app, install.home, prompter, HRFASTDISPSTATE);
    const QString drops = install.root.path() + QStringLiteral("/drops/");
    QDir().mkpath(drops + QStringLiteral("sub"));
    // Each file contains its own name, so its content tells later which source a staged file came
    // from.
    for (const char* name : {"a.dcm", "b.DCM", "c.txt", "sub/d.dcm"}) {
        QFile f(drops + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    // This file takes the name a.dcm before the drop, which forces the dropped one to find
    // another.
    QFile old(window.folders().STOREPATH + QStringLiteral("a.dcm"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older content");
    old.close();

    dropFiles(window, {drops + QStringLiteral("a.dcm"), drops + QStringLiteral("b.DCM"), drops + QStringLiteral("c.txt"),
                          drops + QStringLiteral("sub/../sub/d.dcm")});
    QDir staging(window.folders().STOREPATH);
    // A file still waiting to be sorted is never replaced: the drop takes a free name.
    EXPECT_EQ(staging.entryList({QStringLiteral("*")}, QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("a-1.dcm"), QStringLiteral("a.dcm"), QStringLiteral("audit.log"),
                           QStringLiteral("b.dcm"), QStringLiteral("d.dcm"), QStringLiteral("dcmdata.db")}));
    EXPECT_EQ(readAll(staging.filePath(QStringLiteral("a.dcm"))), QStringLiteral("older content"));
    // The older file kept both name and content, and the dropped a.dcm is whole under the numbered
    // name.
    EXPECT_EQ(readAll(staging.filePath(QStringLiteral("a-1.dcm"))), QStringLiteral("a.dcm"));
}

}  // namespace
