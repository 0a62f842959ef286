// The DICOM exchange against real DCMTK peers on 127.0.0.1: the storage listener, a
// dcmqrscp archive searched and retrieved from, and a storescp node sent to.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QtTest/QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <atomic>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

#include "common/DicomReader.h"
#include "manager/network/DicomExchange.h"
#include "manager/window/ManagerWindow.h"
#include "support/AnalysisTestSupport.h"
#include "support/ImageFixtures.h"
#include "support/ManagerTestSupport.h"
#include "support/NetworkTestSupport.h"
#include "support/WindowDriving.h"
#include "tools/ProcessLauncher.h"

using namespace qv;
using namespace qv::test;

namespace {

struct Install {
    TempInstall install;
    QString data;
    QString staging;  // the store's staging folder, where the listener writes
    Install(const QString& localAet, const QString& localPort, const QStringList& nodes = {}) {
        data = install.root.path() + QStringLiteral("/data/");
        QDir().mkpath(data + QStringLiteral("Incoming"));
        install.writeFile(install.app + QStringLiteral("dbdefaults.ini"),
                          QStringList{QStringLiteral("@") + data + QStringLiteral("Incoming/"), QStringLiteral("0"),
                                      QStringLiteral("127.0.0.1"), localAet, localPort} +
                              nodes);
    }
};

// A storescp of the test's own, which no action of the program may stop.
struct OtherListener {
    ChildProcess child;
    int port;
    QTemporaryDir folder;
    explicit OtherListener(int listenPort = freeLocalPort()) : port(listenPort) {
        ProcessOptions options;
        options.program = "/usr/bin/storescp";
        options.arguments = {"-od", QFile::encodeName(folder.path()).toStdString(), "-aet", "OTHER",
                             std::to_string(port)};
        child.start(options);
    }
};

QStringList dcmFilesIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name);
}

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

// How many files of the folder hold a whole image: a DICOM data set whose pixel data lies in the
// file to its end. A file still being written does not count, however long it has been there.
int wholeImagesIn(const QString& folder) {
    int whole = 0;
    for (const QString& name : filesIn(folder)) {
        DICOMdata header;
        const std::string path = QFile::encodeName(folder + QLatin1Char('/') + name).toStdString();
        const DicomReadResult read =
            readDicomHeader(path, header, DicomReadOptions{.showMessages = false, .checkPixelData = true});
        if (read.pixelData == PixelDataExtent::Complete) ++whole;
    }
    return whole;
}

// "patient|series number|stored file exists" of every index row, sorted.
QStringList indexRows(ManagerWindow& window) {
    QStringList rows;
    QSqlQuery q(window.index().database());
    q.exec(QStringLiteral("SELECT Patient_Name, Serie_Number, Image_File FROM DCMDATA"));
    while (q.next())
        rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') +
                    (QFileInfo::exists(q.value(2).toString()) ? QStringLiteral("stored") : QStringLiteral("missing"));
    rows.sort();
    return rows;
}

// The tree as indented lines, depth first.
QStringList treeLines(ManagerWindow& window) {
    QStringList lines;
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("DcmTreeView"));
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
        lines << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
    }
    return lines;
}

void selectTreeItem(ManagerWindow& window, const QString& text) {
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("DcmTreeView"));
    tree->clearSelection();
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text) (*it)->setSelected(true);
}

// A staging disk: a small tmpfs of the test's own where the test may mount one (as root),
// otherwise a plain folder whose free space the listener learns from a probe the test sets.
class StagingDisk {
public:
    explicit StagingDisk(const QString& folder) : folder_(folder + QLatin1Char('/')) {
        QDir().mkpath(folder_);
        mounted_ = ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", 0, "size=4m") == 0;
    }
    ~StagingDisk() {
        if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    StagingDisk(const StagingDisk&) = delete;
    StagingDisk& operator=(const StagingDisk&) = delete;
    const QString& folder() const { return folder_; }
    bool mounted() const { return mounted_; }
    // Leaves about `bytes` free: a filler file on the tmpfs, the probe's answer otherwise.
    void leaveFree(quint64 bytes) {
        pretendedFree_ = bytes;
        if (!mounted_) return;
        const QString filler = folder_ + QStringLiteral("filler");
        QFile::remove(filler);
        const quint64 free = freeBytesOf(folder_).value_or(0);
        if (free <= bytes) return;
        QFile f(filler);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(static_cast<qsizetype>(free - bytes), 'x')), static_cast<qint64>(free - bytes));
    }
    quint64 pretendedFree() const { return pretendedFree_; }

private:
    QString folder_;
    bool mounted_ = false;
    quint64 pretendedFree_ = 0;
};

QStringList remoteNode(const QString& aet, int port) {
    return {QStringLiteral("127.0.0.1"), aet, QString::number(port)};
}

// An archive holding two patients: DOE JOHN with two series in one study and one in another,
// ROE JANE with one.
struct ArchiveWithTwoPatients {
    QTemporaryDir images;
    TestArchive archive;
    ArchiveWithTwoPatients(int localPort) : archive(QStringLiteral("ARCHIVE"), QStringLiteral("QVLOCAL"), localPort) {
        const QString root = images.path();
        const QStringList files = makeSeries({
            {root + QStringLiteral("/a"), QStringLiteral("DOE JOHN"), QStringLiteral("1.2.3.1"), QStringLiteral("1.2.3.1.1"), 2,
             QStringLiteral("AX T1"), 3},
            {root + QStringLiteral("/b"), QStringLiteral("DOE JOHN"), QStringLiteral("1.2.3.1"), QStringLiteral("1.2.3.1.2"), 3,
             QStringLiteral("COR T2"), 2},
            {root + QStringLiteral("/d"), QStringLiteral("DOE JOHN"), QStringLiteral("1.2.3.3"), QStringLiteral("1.2.3.3.1"), 5,
             QStringLiteral("DWI"), 1},
            {root + QStringLiteral("/c"), QStringLiteral("ROE JANE"), QStringLiteral("1.2.3.2"), QStringLiteral("1.2.3.2.1"), 1,
             QStringLiteral("SCOUT"), 1},
        });
        EXPECT_EQ(files.size(), 7);
        EXPECT_TRUE(archive.add(files));
        EXPECT_TRUE(archive.start());
    }
};

TEST(DicomNetworkTest, StartUpListenerReceivesImagesAndOnlyItStopsWithTheWindow) {
    ensureApplication();
    const int port = freeLocalPort();
    Install setup(QStringLiteral("QVLOCAL"), QString::number(port));
    linkDicomTools(setup.install.app);
    OtherListener other;
    ASSERT_TRUE(waitForListener(other.port));
    QTemporaryDir source;
    const QStringList files = makeSeriesFiles(source.path(), QStringLiteral("DOE JOHN"), QStringLiteral("1.2.3.1"),
                                              QStringLiteral("1.2.3.1.1"), 2, QStringLiteral("AX T1"), 3);
    ASSERT_EQ(files.size(), 3);

    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    auto window = std::make_unique<ManagerWindow>(setup.install.app, setup.install.home, prompter, HRFASTDISPSTATE);
    const QString staging = window->folders().STOREPATH;
    ASSERT_TRUE(waitForListener(port)) << window->consoleText().toStdString();
    EXPECT_TRUE(echo(QStringLiteral("QVLOCAL"), port));

    ProcessOptions push;
    push.program = "/usr/bin/storescu";
    push.arguments = {"-aec", "QVLOCAL", "127.0.0.1", std::to_string(port)};
    for (const QString& file : files) push.arguments.push_back(QFile::encodeName(file).toStdString());
    ASSERT_TRUE(runProcess(push, std::chrono::seconds(30)).ok());
    EXPECT_EQ(dcmFilesIn(staging).size(), 3);
    window->sorter().setMinimumAge(std::chrono::milliseconds(0));
    // The sorter takes a fresh file at its second look, once it saw it unchanged.
    window->dcmfilesort();
    window->dcmfilesort();
    EXPECT_EQ(indexRows(*window), QStringList(3, QStringLiteral("DOE_JOHN|2|stored")));
    EXPECT_TRUE(dcmFilesIn(staging).isEmpty());

    window.reset();
    EXPECT_FALSE(echo(QStringLiteral("QVLOCAL"), port));
    EXPECT_TRUE(other.child.running());
    EXPECT_TRUE(echo(QStringLiteral("OTHER"), other.port));
}

// storescp confirms an image that it could write only in part on a full disk, and the sender
// then deletes its copy: below the margin nothing may be received at all.
TEST(DicomNetworkTest, ListenerKeepsAFreeSpaceMarginSoNoSenderLosesAnImage) {
    ensureApplication();
    TempInstall install;
    linkDicomTools(install.app);
    StagingDisk disk(install.root.path() + QStringLiteral("/disk"));
    const QString staging = disk.folder() + QStringLiteral("dcmdata/");
    ASSERT_TRUE(QDir().mkpath(staging));
    ImageSpec spec;
    spec.width = spec.height = 320;  // a CT slice of about 200 kB
    const QString image = install.root.path() + QStringLiteral("/ct.dcm");
    ASSERT_TRUE(writeImage(image, spec));

    StorageListener listener;
    listener.setFreeSpaceMargin(1 << 20);
    if (!disk.mounted()) listener.setFreeSpaceProbe([&disk](const QString&) { return disk.pretendedFree(); });
    QStringList told;
    listener.setSpaceReport([&told](const QString& text) { told << text; });
    const int port = freeLocalPort();
    auto push = [&] {
        ProcessOptions scu;
        scu.program = "/usr/bin/storescu";
        scu.arguments = {"-aec", "QVLOCAL", "127.0.0.1", std::to_string(port), QFile::encodeName(image).toStdString()};
        return runProcess(scu, std::chrono::seconds(30)).ok();
    };

    disk.leaveFree(200 << 10);  // the image would be cut
    ASSERT_EQ(listener.start(install.app, staging, QStringLiteral("QVLOCAL"), QString::number(port)), QString());
    EXPECT_TRUE(listener.waitingForSpace());
    EXPECT_FALSE(listener.running());
    EXPECT_FALSE(push()) << "refused";
    EXPECT_TRUE(dcmFilesIn(staging).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(image));

    disk.leaveFree(3 << 20);
    ASSERT_TRUE(pumpUntil([&listener] { return listener.running(); }, std::chrono::seconds(30))) << "comes back by itself";
    ASSERT_TRUE(waitForListener(port));
    EXPECT_TRUE(push());
    const QStringList received = dcmFilesIn(staging);
    ASSERT_EQ(received.size(), 1);
    const ReadBack back = readBack(staging + received.first());
    EXPECT_TRUE(back.complete);
    EXPECT_EQ(back.sop, spec.sopPrefix + "1");

    disk.leaveFree(200 << 10);
    ASSERT_TRUE(pumpUntil([&listener] { return !listener.running(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(push());
    EXPECT_EQ(dcmFilesIn(staging).size(), 1);
    ASSERT_EQ(told.size(), 3) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Dicom listener not started: ")) &&
                told[0].contains(QStringLiteral(" free on the staging disk, below the margin of 1.0 MB")))
        << told[0].toStdString();
    EXPECT_TRUE(told[1].startsWith(QStringLiteral("Dicom listener started again")));
    EXPECT_TRUE(told[2].startsWith(QStringLiteral("Dicom listener stopped")));
}

TEST(DicomNetworkTest, ListenerThatCannotStartIsReportedOnTheConsole) {
    ensureApplication();
    struct Case {
        const char* aet;
        const char* port;
        bool tools;
        const char* expected;
    };
    for (const Case& c : {Case{"QVLOCAL", "70000", true, "port"}, Case{"-od", "11112", true, "title"},
                          Case{"QVLOCAL", "11112", false, ""}}) {
        Install setup(QString::fromLatin1(c.aet), QString::fromLatin1(c.port));
        if (c.tools) linkDicomTools(setup.install.app);
        ScriptedPrompter prompter;
        bool HRFASTDISPSTATE = false;
        ManagerWindow window(setup.install.app, setup.install.home, prompter, HRFASTDISPSTATE);
        EXPECT_FALSE(window.storageListener().running()) << c.expected;
        // Without the tools the console stays clean; the message goes to standard error.
        const bool toldOnConsole = window.consoleText().contains(QStringLiteral("Dicom listener not started"));
        EXPECT_EQ(toldOnConsole, c.tools);
        EXPECT_TRUE(window.consoleText().contains(QLatin1String(c.expected)))
            << c.expected << ": " << window.consoleText().toStdString();
    }
}

TEST(DicomNetworkTest, SearchListsTheArchiveAndRetrieveStoresASeriesWithTheListenerBackAfterwards) {
    ensureApplication();
    const int port = freeLocalPort();
    ArchiveWithTwoPatients remote(port);
    Install setup(QStringLiteral("QVLOCAL"), QString::number(port), remoteNode(QStringLiteral("ARCHIVE"), remote.archive.port()));
    linkDicomTools(setup.install.app);
    OtherListener other;
    ASSERT_TRUE(waitForListener(other.port));
    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    auto window = std::make_unique<ManagerWindow>(setup.install.app, setup.install.home, prompter, HRFASTDISPSTATE);
    window->sorter().setMinimumAge(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitForListener(port));
    EXPECT_EQ(window->chosenNodeAET(), QStringLiteral("ARCHIVE"));  // the first node starts chosen

    clickButton(*window, "SearchNodeBtn");
    // The archive returns no series descriptions: series are listed by their numbers. The
    // two studies of one patient hang under one patient node.
    const QStringList all{QStringLiteral("Remote Dicom Series"), QStringLiteral("DOE_JOHN"),   QStringLiteral("  20240102"),
                          QStringLiteral("    2"),               QStringLiteral("    3"),      QStringLiteral("  20240102"),
                          QStringLiteral("    5"),               QStringLiteral("ROE_JANE"),   QStringLiteral("  20240102"),
                          QStringLiteral("    1")};
    EXPECT_EQ(treeLines(*window), all);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('\n')).toStdString();

    // A lower-case name is searched, and shown, in upper case with a trailing wildcard.
    auto* name = window->findChild<QLineEdit*>(QStringLiteral("SNameLbl"));
    name->setText(QStringLiteral("roe"));
    clickButton(*window, "SearchNodeBtn");
    EXPECT_EQ(name->text(), QStringLiteral("ROE"));
    EXPECT_EQ(treeLines(*window), QStringList{all.first()} + all.mid(7));
    name->clear();
    clickButton(*window, "SearchNodeBtn");

    // A patient node is no series: nothing is retrieved and the listener runs again.
    selectTreeItem(*window, QStringLiteral("DOE_JOHN"));
    clickButton(*window, "RetrieveNodeBtn");
    EXPECT_TRUE(prompter.messages.contains(QStringLiteral("Import Series only!")));
    EXPECT_TRUE(indexRows(*window).isEmpty());
    ASSERT_TRUE(waitForListener(port));
    EXPECT_TRUE(echo(QStringLiteral("QVLOCAL"), port));

    prompter.messages.clear();
    selectTreeItem(*window, QStringLiteral("2"));
    clickButton(*window, "RetrieveNodeBtn");
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('\n')).toStdString();
    window->dcmfilesort();  // the retrieval's own pass was the first look
    EXPECT_EQ(indexRows(*window), QStringList(3, QStringLiteral("DOE_JOHN|2|stored")));
    EXPECT_TRUE(filesIn(window->folders().STOREPATH + QStringLiteral("NetTemp/Received")).isEmpty());
    ASSERT_TRUE(waitForListener(port));
    EXPECT_TRUE(echo(QStringLiteral("QVLOCAL"), port));
    EXPECT_TRUE(other.child.running());

    // With the local port taken by another program, movescu is not started on it.
    window->storageListener().stop();
    OtherListener blocker(port);
    ASSERT_TRUE(waitForListener(port));
    selectTreeItem(*window, QStringLiteral("3"));
    clickButton(*window, "RetrieveNodeBtn");
    EXPECT_TRUE(prompter.messages.contains(
        QStringLiteral("Retrieval failed: the local port %1 is in use by another program.").arg(port)));
    EXPECT_TRUE(blocker.child.running());
    EXPECT_TRUE(window->consoleText().contains(
        QStringLiteral("Dicom listener not started: the port %1 is in use by another program.").arg(port)));
    window->dcmfilesort();
    EXPECT_EQ(indexRows(*window).size(), 3);

    window.reset();
    EXPECT_TRUE(other.child.running());
    EXPECT_TRUE(echo(QStringLiteral("OTHER"), other.port));

    // A title the archive does not send to: the refused move is told, nothing is stored.
    const int strangerPort = freeLocalPort();
    Install stranger(QStringLiteral("STRANGER"), QString::number(strangerPort),
                     remoteNode(QStringLiteral("ARCHIVE"), remote.archive.port()));
    linkDicomTools(stranger.install.app);
    prompter.messages.clear();
    bool strangerHRFASTDISPSTATE = false;
    ManagerWindow refused(stranger.install.app, stranger.install.home, prompter, strangerHRFASTDISPSTATE);
    clickButton(refused, "SearchNodeBtn");
    selectTreeItem(refused, QStringLiteral("2"));
    clickButton(refused, "RetrieveNodeBtn");
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("Retrieval of 2 failed: movescu ended with status")))
        << prompter.messages[0].toStdString();
    EXPECT_TRUE(refused.consoleText().contains(QStringLiteral("0 file(s) received from ARCHIVE.")));
}

// A manager on the local port whose one remote node is the archive, searched once.
struct SearchedArchive {
    Install setup;
    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    std::unique_ptr<ManagerWindow> window;
    SearchedArchive(int localPort, const TestArchive& archive)
        : setup(QStringLiteral("QVLOCAL"), QString::number(localPort), remoteNode(QStringLiteral("ARCHIVE"), archive.port())) {
        linkDicomTools(setup.install.app);
        window = std::make_unique<ManagerWindow>(setup.install.app, setup.install.home, prompter, HRFASTDISPSTATE);
        window->sorter().setMinimumAge(std::chrono::milliseconds(0));
        clickButton(*window, "SearchNodeBtn");
    }
};

// Two patients whose studies the archive answers alternately; one name is of odd length,
// so its value carries a pad blank.
TEST(DicomNetworkTest, InterleavedAnswersGiveOneNodePerPatientWithoutPadding) {
    ensureApplication();
    const int port = freeLocalPort();
    QTemporaryDir images;
    TestArchive archive(QStringLiteral("ARCHIVE"), QStringLiteral("QVLOCAL"), port);
    const QString root = images.path();
    const QStringList files = makeSeries({
        {root + QStringLiteral("/a"), QStringLiteral("PHANTOM^CTP"), QStringLiteral("1.2.5.1"), QStringLiteral("1.2.5.1.1"), 1,
         QString(), 1},
        {root + QStringLiteral("/b"), QStringLiteral("DOE JOHN"), QStringLiteral("1.2.5.2"), QStringLiteral("1.2.5.2.1"), 2,
         QString(), 1},
        {root + QStringLiteral("/c"), QStringLiteral("PHANTOM^CTP"), QStringLiteral("1.2.5.3"), QStringLiteral("1.2.5.3.1"), 3,
         QString(), 1},
    });
    ASSERT_EQ(files.size(), 3);
    ASSERT_TRUE(archive.add(files));
    ASSERT_TRUE(archive.start());
    SearchedArchive searched(port, archive);
    ManagerWindow& window = *searched.window;
    ScriptedPrompter& prompter = searched.prompter;
    // The archive did answer the two patients alternately, the odd name padded.
    QStringList answered;
    for (int i = 0; i < 3; ++i) {
        DICOMdata header;
        readDicomHeader(QFile::encodeName(window.folders().STOREPATH + QStringLiteral("NetTemp/") + studyAnswerName(i))
                            .toStdString(),
                        header, DicomReadOptions{.showMessages = false});
        answered << QString::fromStdString(header.PATIENTNAME);
    }
    ASSERT_EQ(answered, (QStringList{QStringLiteral("PHANTOM^CTP "), QStringLiteral("DOE JOHN"), QStringLiteral("PHANTOM^CTP ")}));
    EXPECT_EQ(treeLines(window),
              (QStringList{QStringLiteral("Remote Dicom Series"), QStringLiteral("PHANTOM^CTP"), QStringLiteral("  20240102"),
                           QStringLiteral("    1"), QStringLiteral("  20240102"), QStringLiteral("    3"),
                           QStringLiteral("DOE_JOHN"), QStringLiteral("  20240102"), QStringLiteral("    2")}));
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('\n')).toStdString();
}

// movescu ends with status 0 when the archive dies in the middle of a move: the retrieval
// must still be told as incomplete, with its counts, and keep what arrived.
TEST(DicomNetworkTest, RetrievalCutShortByTheArchiveIsReportedWithItsCountsAndKeepsWhatArrived) {
    ensureApplication();
    const int port = freeLocalPort();
    QTemporaryDir images;
    TestArchive archive(QStringLiteral("ARCHIVE"), QStringLiteral("QVLOCAL"), port);
    const int total = 30;
    const QStringList files = makeSeriesFiles(images.path(), QStringLiteral("DOE JOHN"), QStringLiteral("1.2.6.1"),
                                              QStringLiteral("1.2.6.1.1"), 7, QString(), total);
    ASSERT_EQ(files.size(), total);
    ASSERT_TRUE(archive.add(files));
    ASSERT_TRUE(archive.start());
    SearchedArchive searched(port, archive);
    ManagerWindow& window = *searched.window;
    ScriptedPrompter& prompter = searched.prompter;
    selectTreeItem(window, QStringLiteral("7"));

    // The archive serves the move in one process of its own, which is ended once two whole
    // images have arrived. Its last image is a pipe that nothing writes: however quickly it
    // sends the others, it waits there, so the move cannot end before it is stopped.
    archive.stop();
    ASSERT_TRUE(QFile::remove(files.last()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(files.last()).constData(), 0600), 0);
    ASSERT_TRUE(archive.start(true));
    const QString received = window.folders().STOREPATH + QStringLiteral("NetTemp/Received");
    std::atomic<bool> retrieving{true};
    std::thread killer([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (retrieving && std::chrono::steady_clock::now() < limit) {
            if (wholeImagesIn(received) >= 2) {
                archive.stop();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    clickButton(window, "RetrieveNodeBtn");
    retrieving = false;
    killer.join();

    ASSERT_EQ(prompter.messages.size(), 1) << prompter.messages.join(QLatin1Char('\n')).toStdString();
    const QString message = prompter.messages[0];
    EXPECT_TRUE(window.consoleText().contains(message));
    window.dcmfilesort();
    // The two whole images seen are kept; at most one more can have been cut off mid-transfer.
    const int stored = static_cast<int>(indexRows(window).size());
    EXPECT_GE(stored, 2);
    EXPECT_LT(stored, total);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Retrieval of 7 incomplete: %1 of %2 image(s) received; the transfer "
                                                  "ended before the archive's final answer (its last counts: ")
                                       .arg(stored)
                                       .arg(total)))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral(" remaining)"))) << message.toStdString();
    EXPECT_TRUE(window.consoleText().contains(QStringLiteral("%1 file(s) received from ARCHIVE.").arg(stored)));
}

TEST(DicomNetworkTest, FailuresAndAMissingNodeAreToldAndNothingRunsWithoutANode) {
    ensureApplication();
    const int port = freeLocalPort();
    const int deadPort = freeLocalPort();
    Install setup(QStringLiteral("QVLOCAL"), QString::number(port),
                  remoteNode(QStringLiteral("GONE"), deadPort) + remoteNode(QString(), deadPort) +
                      remoteNode(QStringLiteral("SECOND"), deadPort));
    linkDicomTools(setup.install.app);
    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    ManagerWindow window(setup.install.app, setup.install.home, prompter, HRFASTDISPSTATE);
    ASSERT_TRUE(waitForListener(port));

    // The node menu: one ticked item at most; a click on the ticked one clears the choice. A
    // node without a title has no item, and the others keep their own positions.
    const QList<QAction*> items = window.findChild<QMenu*>(QStringLiteral("DcmNodesMn"))->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1]->data().toInt(), 2);
    EXPECT_TRUE(items[0]->isChecked());
    chooseNode(window, 2);
    EXPECT_EQ(window.chosenNodeAET(), QStringLiteral("SECOND"));
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    chooseNode(window, 0);
    EXPECT_EQ(window.chosenNodeAET(), QStringLiteral("GONE"));

    // A node that does not answer: the search says so.
    clickButton(window, "SearchNodeBtn");
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("Search of GONE failed: findscu ended with status")))
        << prompter.messages[0].toStdString();
    EXPECT_EQ(treeLines(window), QStringList{QStringLiteral("Remote Dicom Series")});
    // Enter in any of the three search fields searches the same way.
    for (const char* field : {"SNameLbl", "SDateLbl", "SAccLbl"})
        QTest::keyClick(window.findChild<QLineEdit*>(QLatin1String(field)), Qt::Key_Return);
    EXPECT_EQ(prompter.messages.size(), 4);
    EXPECT_EQ(prompter.messages.filter(QStringLiteral("Search of GONE failed")).size(), 4);

    chooseNode(window, 0);
    EXPECT_TRUE(window.chosenNodeAET().isEmpty());
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    prompter.messages.clear();
    window.appendConsoleLine(QStringLiteral("before"));
    const pid_t listener = window.storageListener().pid();
    selectTreeItem(window, QStringLiteral("Remote Dicom Series"));
    clickButton(window, "SearchNodeBtn");
    clickButton(window, "RetrieveNodeBtn");
    // Nothing runs: the tree stays, the listener is the same process, the console is untouched.
    EXPECT_EQ(prompter.messages.size(), 2);
    for (const QString& m : prompter.messages) EXPECT_TRUE(m.startsWith(QStringLiteral("No Dicom Node selected")));
    EXPECT_EQ(treeLines(window), QStringList{QStringLiteral("Remote Dicom Series")});
    EXPECT_EQ(window.storageListener().pid(), listener);
    EXPECT_TRUE(window.consoleText().endsWith(QStringLiteral("before")));
}

TEST(DicomNetworkTest, SendingDeliversEveryFileAndAStoppedPeerIsReportedAsAFailure) {
    ensureApplication();
    const int port = freeLocalPort();
    auto peer = std::make_unique<OtherListener>();
    ASSERT_TRUE(waitForListener(peer->port));
    Install setup(QStringLiteral("QVLOCAL"), QString::number(port), remoteNode(QStringLiteral("OTHER"), peer->port));
    linkDicomTools(setup.install.app);
    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    ManagerWindow window(setup.install.app, setup.install.home, prompter, HRFASTDISPSTATE);
    window.sorter().setMinimumAge(std::chrono::milliseconds(0));
    const QStringList made =
        makeSeriesFiles(window.folders().STOREPATH, QStringLiteral("DOE JOHN"), QStringLiteral("1.2.3.1"),
                        QStringLiteral("1.2.3.1.1"), 2, QStringLiteral("AX T1"), 3);
    ASSERT_EQ(made.size(), 3);
    tick(window);
    tick(window);
    ASSERT_EQ(indexRows(window).size(), 3);
    window.refreshdbdisplay();
    window.findChild<QTableView*>(QStringLiteral("GlobalGrid"))->selectRow(0);
    const QStringList files = window.SelectGridFiles();
    ASSERT_EQ(files.size(), 3);

    clickButton(window, "PatSendBtn");
    QStringList expected{QStringLiteral("Sending Dicom Files to Node, Please Wait..."), QString(44, QLatin1Char('-'))};
    for (int i = 0; i < 3; ++i) expected << QString::number(i) + QStringLiteral("- ") + files[i];
    expected << QString() << QStringLiteral("Done, 3 files were sended to OTHER .");
    EXPECT_EQ(window.consoleText().split(QLatin1Char('\n')), expected);
    EXPECT_EQ(filesIn(peer->folder.path()).size(), 3);
    EXPECT_TRUE(prompter.messages.isEmpty());

    peer.reset();
    clickButton(window, "PatSendBtn");
    const QStringList lines = window.consoleText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 7);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[2 + i].startsWith(expected[2 + i] + QStringLiteral("  (not sent: storescu ended with status")))
            << lines[2 + i].toStdString();
    EXPECT_EQ(lines[6], QStringLiteral("Send to OTHER failed: 0 file(s) sent, 3 failed."));
    EXPECT_EQ(prompter.messages, QStringList{lines[6]});
    QFile audit(window.folders().STOREPATH + QStringLiteral("audit.log"));
    ASSERT_TRUE(audit.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(audit.readAll()).count(QStringLiteral(": Patient Send")), 2);
}

TEST(DicomNetworkTest, TheRemoteNodesPageWidensTheWindowOnceAndCloses) {
    ensureApplication();
    Install setup(QStringLiteral("QVLOCAL"), QString::number(freeLocalPort()));
    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    ManagerWindow window(setup.install.app, setup.install.home, prompter, HRFASTDISPSTATE);
    auto* page = window.findChild<QTabWidget*>(QStringLiteral("FilesPageCtrl"));
    const int width = window.width();
    EXPECT_FALSE(page->isVisibleTo(&window));
    clickButton(window, "DcmRetrieveBtn");
    clickButton(window, "DcmRetrieveBtn");
    EXPECT_TRUE(page->isVisibleTo(&window));
    EXPECT_EQ(window.width(), width + page->width());
    clickButton(window, "CloseFilePageBtn");
    EXPECT_FALSE(page->isVisibleTo(&window));
    EXPECT_EQ(window.width(), width);
    QFile audit(window.folders().STOREPATH + QStringLiteral("audit.log"));
    ASSERT_TRUE(audit.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(audit.readAll()).count(QStringLiteral(": Receive Dicom Files")), 2);
}

}  // namespace
