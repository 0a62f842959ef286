// The DICOM exchange against real DCMTK peers on 127.0.0.1: the storage listener.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "manager/ManagerWindow.h"
#include "support/ManagerTestSupport.h"
#include "support/NetworkTestSupport.h"
#include "tools/ProcessLauncher.h"

using namespace qv;
using namespace qv::test;

namespace {

// A temporary installation with its own data folder and settings file. It has to exist before the
// ManagerWindow, which starts its listener while being constructed.
struct Install {
    TempInstall install;
    QString data;
    QString staging;  // the store's staging folder, where the listener writes
    Install(const QString& localAet, const QString& localPort, const QStringList& nodes = {}) {
        data = install.root.path() + QStringLiteral("/data/");
        QDir().mkpath(data + QStringLiteral("Incoming"));
        // The order of these lines matters: the incoming folder marked with @, a 0, the address,
        // the local AE title, the port, and then any nodes.
        install.writeFile(install.app + QStringLiteral("dbdefaults.ini"),
                          QStringList{QStringLiteral("@") + data + QStringLiteral("Incoming/"), QStringLiteral("0"),
                                      QStringLiteral("127.0.0.1"), localAet, localPort} +
                              nodes);
    }
};

// A storescp of the test's own, which no action of the program may stop.
struct OtherListener {
    ChildProcess child;
    int port = freeLocalPort();
    QTemporaryDir folder;
    // The port and folder members are initialised before this body runs, so both are ready for the
    // command line. Starting the process does not mean it accepts connections yet, so the test
    // waits for the port.
    OtherListener() {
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

// Pushes three images to the window's listener with a real storescu, then destroys the window and
// checks which of the two storescp processes is left.
TEST(DicomNetworkTest, StartUpListenerReceivesImagesAndOnlyItStopsWithTheWindow) {
    ensureApplication();
    const int port = freeLocalPort();
    Install setup(QStringLiteral("QVLOCAL"), QString::number(port));
    // The tools must be linked before the window is made, or its listener has nothing to run.
    linkDicomTools(setup.install.app);
    OtherListener other;
    ASSERT_TRUE(waitForListener(other.port));
    QTemporaryDir source;
    const QStringList files = makeSeriesFiles(source.path(), QStringLiteral("DOE JOHN"), QStringLiteral("1.2.3.1"),
                                              QStringLiteral("1.2.3.1.1"), 2, QStringLiteral("AX T1"), 3);
    ASSERT_EQ(files.size(), 3);

    ScriptedPrompter prompter;
    // The window is held by pointer so that the test can destroy it midway and look at the
    // processes afterwards. The prompter is declared first because the window is given a reference
    // to it.
    auto window = std::make_unique<ManagerWindow>(setup.install.app, setup.install.home, prompter);
    const QString staging = window->folders().STOREPATH;
    ASSERT_TRUE(waitForListener(port)) << window->consoleText().toStdString();
    EXPECT_TRUE(echo(QStringLiteral("QVLOCAL"), port));

    ProcessOptions push;
    push.program = "/usr/bin/storescu";
    push.arguments = {"-aec", "QVLOCAL", "127.0.0.1", std::to_string(port)};
    for (const QString& file : files) push.arguments.push_back(QFile::encodeName(file).toStdString());
    ASSERT_TRUE(runProcess(push, std::chrono::seconds(30)).ok());
    EXPECT_EQ(dcmFilesIn(staging).size(), 3);

    window.reset();
    // An unanswered echo shows that the listener has ended by the time the window's destructor
    // returns.
    EXPECT_FALSE(echo(QStringLiteral("QVLOCAL"), port));
    // This listener runs the same program on another port, so stopping every storescp by name
    // would fail here.
    EXPECT_TRUE(other.child.running());
    EXPECT_TRUE(echo(QStringLiteral("OTHER"), other.port));
}

TEST(DicomNetworkTest, ListenerThatCannotStartIsReportedOnTheConsole) {
    ensureApplication();
    struct Case {
        const char* aet;
        const char* port;
        bool tools;
        const char* expected;
    };
    // 70000 is above 65535, the highest TCP port, and the title -od would read as an option on
    // storescp's command line. The last case has valid settings but no tools linked.
    for (const Case& c : {Case{"QVLOCAL", "70000", true, "port"}, Case{"-od", "11112", true, "title"},
                          Case{"QVLOCAL", "11112", false, ""}}) {
        Install setup(QString::fromLatin1(c.aet), QString::fromLatin1(c.port));
        if (c.tools) linkDicomTools(setup.install.app);
        ScriptedPrompter prompter;
        ManagerWindow window(setup.install.app, setup.install.home, prompter);
        EXPECT_FALSE(window.storageListener().running()) << c.expected;
        // Without the tools the console stays clean; the message goes to standard error.
        const bool toldOnConsole = window.consoleText().contains(QStringLiteral("Dicom listener not started"));
        // Compares both ways: the console must carry the message when the tools are there and must
        // not when they are missing.
        EXPECT_EQ(toldOnConsole, c.tools);
        EXPECT_TRUE(window.consoleText().contains(QLatin1String(c.expected)))
            << c.expected << ": " << window.consoleText().toStdString();
    }
}

}  // namespace
