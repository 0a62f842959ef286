// The settings window: reading dbdefaults.ini, editing the node list, and writing only
// values that the DICOM tools can take safely.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include "manager/store/DbDefaults.h"
#include "manager/window/SettingsWindow.h"
#include "support/ManagerTestSupport.h"
#include "support/WindowDriving.h"

using namespace qv;
using namespace qv::test;

namespace {

// Drives a SettingsWindow on a temporary installation: a test writes dbdefaults.ini, opens the
// window on it, edits through the named child widgets and buttons, and compares the file on disk
// afterwards. Questions and messages go to the fixture's prompter, so an answer has to be scripted
// before the click that asks for it. The file starts with five lines (incoming path, flag, host
// address, host title, host port), then three per node: address, title, port. The last test works
// without a window and calls the address check and the file reading directly.
class SettingsTest : public ::testing::Test {
protected:
    // Widgets cannot be built before the application object exists, so this has to come ahead of
    // open().
    void SetUp() override { ensureApplication(); }

    // The file goes to disk first, since the window gets only the folder and the prompter and
    // takes its values from there. Windows opened in one test share the prompter, which is why
    // loops clear its messages.
    std::unique_ptr<SettingsWindow> open(const QStringList& lines) {
        install_.writeFile(path(), lines);
        return std::make_unique<SettingsWindow>(install_.app, prompter_);
    }
    QString path() const { return install_.app + QStringLiteral("dbdefaults.ini"); }
    template <typename T>
    static T* child(SettingsWindow& w, const char* name) {
        // ASSERT_NE needs a function returning void, so a wrong name is recorded here as a failure
        // and the null pointer still goes back to the caller.
        T* c = w.findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void setNode(SettingsWindow& w, const QString& aet, const QString& ip, const QString& port) {
        child<QLineEdit>(w, "NodeDcmAETLbl")->setText(aet);
        child<QLineEdit>(w, "NodeDcmIPLbl")->setText(ip);
        child<QLineEdit>(w, "NodeDcmPortLbl")->setText(port);
    }

    // As fixture members these outlive the window, which is a local of the test body.
    TempInstall install_;
    ScriptedPrompter prompter_;
};

// The flag is "7" on purpose: a save turns it into "0", so an untouched file can be told from a
// rewritten one.
const QStringList kThreeNodes{"@/data/Incoming/", "7",        "10.0.0.2", "QVLOCAL", "11112",
                              "10.0.0.10",        "PACS",     "104",      "10.0.0.11", "CT_SCANNER",
                              "4006",             "10.0.0.12", "ARCHIVE", "11113"};

TEST_F(SettingsTest, DeleteTheSecondOfThreeNodesAndSave) {
    auto w = open(kThreeNodes);
    EXPECT_TRUE(child<QCheckBox>(*w, "MultiThrChk")->isChecked());
    EXPECT_EQ(child<QLineEdit>(*w, "QVMPathLbl")->text(), QStringLiteral("@/data/Incoming/"));
    QListWidget* list = child<QListWidget>(*w, "NodeDcmLst");
    ASSERT_EQ(list->count(), 3);

    // Clicking the list below its rows changes no edit; clicking a row shows its node.
    w->show();
    // Row 2 is the last one, so four pixels under its bottom edge is empty list area. The window
    // is shown first because the row rectangles come from its layout.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(4, list->visualItemRect(list->item(2)).bottom() + 4));
    EXPECT_TRUE(child<QLineEdit>(*w, "NodeDcmAETLbl")->text().isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(child<QLineEdit>(*w, "NodeDcmIPLbl")->text(), QStringLiteral("10.0.0.11"));

    // Refusing first shows that the row stays selected: the second click deletes it without a new
    // selection.
    prompter_.answers = {false};
    clickButton(*w, "DelNodeBtn");
    EXPECT_EQ(list->count(), 3);
    prompter_.answers = {true};
    clickButton(*w, "DelNodeBtn");
    EXPECT_EQ(prompter_.questions.last(), QStringLiteral("Deleting Selected Dicom Node...|Are you Sure ?"));
    ASSERT_EQ(list->count(), 2);

    // The spy counts only signals sent after it is attached, so it has to exist before the save.
    QSignalSpy ended(w.get(), &SettingsWindow::endProgramRequested);
    prompter_.answers = {true};
    clickButton(*w, "SaveBtn");
    EXPECT_EQ(prompter_.questions.last(), QStringLiteral("Saving Application Settings...|Are you Sure ?"));
    EXPECT_EQ(prompter_.messages, QStringList{QStringLiteral("Restart Application to take changes into account!")});
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(install_.lines(path()), (QStringList{"@/data/Incoming/", "0", "10.0.0.2", "QVLOCAL", "11112", "10.0.0.10",
                                                   "PACS", "104", "10.0.0.12", "ARCHIVE", "11113"}));
}

// The box is the inverse of the flag: "1" and "-1" leave it clear and are saved as "1", while the
// other values tick it and are saved as "0".
TEST_F(SettingsTest, FlagLineAndIncomingPathAsWritten) {
    const struct {
        const char* flag;
        bool checked;
        const char* written;
    } flags[] = {{"0", true, "0"}, {"1", false, "1"}, {"-1", false, "1"}, {"2", true, "0"}, {"7", true, "0"}};
    for (const auto& f : flags) {
        auto w = open({"/data/In", f.flag, "127.0.0.1", "HOST", "104"});
        EXPECT_EQ(child<QCheckBox>(*w, "MultiThrChk")->isChecked(), f.checked) << f.flag;
        EXPECT_EQ(child<QListWidget>(*w, "NodeDcmLst")->count(), 0);
        clickButton(*w, "SaveBtn");
        // The path was read without a closing slash and is written with one; no "@" is added to a
        // path that had none.
        EXPECT_EQ(install_.lines(path()), (QStringList{"/data/In/", f.written, "127.0.0.1", "HOST", "104"})) << f.flag;
    }
}

TEST_F(SettingsTest, SixteenNodesAtMost) {
    auto w = open({"@/in/", "1", "127.0.0.1", "HOST", "104"});
    for (int i = 0; i < 16; ++i) {
        // Titles count from 0 and addresses from 1, so the last node is NODE15 at 10.0.0.16.
        setNode(*w, QStringLiteral("NODE%1").arg(i), QStringLiteral("10.0.0.%1").arg(i + 1), QStringLiteral("104"));
        clickButton(*w, "AddNodeBtn");
    }
    // The sixteenth node must still go in silently; the limit is met by the next one.
    EXPECT_TRUE(prompter_.messages.isEmpty());
    setNode(*w, QStringLiteral("EXTRA"), QStringLiteral("10.0.1.1"), QStringLiteral("104"));
    clickButton(*w, "AddNodeBtn");
    EXPECT_EQ(prompter_.messages, QStringList{QStringLiteral("No free Network Node available!")});
    EXPECT_EQ(w->nodeTable().size(), 16u);
    clickButton(*w, "SaveBtn");
    const QStringList written = install_.lines(path());
    // Five leading lines and 16 times 3 node lines make 53, and the last node starts at 5 + 15 * 3
    // = 50.
    ASSERT_EQ(written.size(), 53);
    EXPECT_EQ(written.mid(50), (QStringList{"10.0.0.16", "NODE15", "104"}));
}

// Every case starts from a good file and spoils one field, so the message can come from that field
// alone. The first title has 17 characters, one more than DICOM allows, and 65536 is one above the
// highest port.
TEST_F(SettingsTest, InvalidValuesAreRefusedWithAMessageAndNothingIsWritten) {
    const struct {
        const char* field;  // a host field, or "node" for a node to add
        QString value;
    } cases[] = {
        {"HostDcmAETLbl", QStringLiteral("SEVENTEEN_CHARS_X")},
        {"HostDcmAETLbl", QStringLiteral("BACK\\SLASH")},
        {"HostDcmAETLbl", QStringLiteral("-aec")},
        {"HostDcmAETLbl", QStringLiteral("TAB\tAE")},
        {"HostDcmAETLbl", QString()},
        {"HostDcmPortLbl", QStringLiteral("0")},
        {"HostDcmPortLbl", QStringLiteral("65536")},
        {"HostDcmPortLbl", QStringLiteral("-104")},
        {"HostDcmPortLbl", QStringLiteral("10 4")},
        {"HostDcmIPLbl", QStringLiteral("1.2.3")},
        {"HostDcmIPLbl", QStringLiteral("256.1.1.1")},
        {"HostDcmIPLbl", QStringLiteral("-oProxyCommand=x")},
        {"HostDcmIPLbl", QStringLiteral("pacs host")},
        {"QVMPathLbl", QStringLiteral("@-rf/")},
        {"QVMPathLbl", QStringLiteral("@/data/\nIncoming")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value.toStdString());
        auto w = open(kThreeNodes);
        prompter_.messages.clear();
        child<QLineEdit>(*w, c.field)->setText(c.value);
        QSignalSpy ended(w.get(), &SettingsWindow::endProgramRequested);
        clickButton(*w, "SaveBtn");
        // An assertion that stops the test, because the next line reads element 0.
        ASSERT_EQ(prompter_.messages.size(), 1);
        // The restart text belongs to a successful save. The refusal's wording is left open here.
        EXPECT_NE(prompter_.messages[0], QStringLiteral("Restart Application to take changes into account!"));
        EXPECT_EQ(ended.count(), 0);
        // The flag still reads "7", so the file was not even rewritten with its old values.
        EXPECT_EQ(install_.lines(path()), kThreeNodes);
    }

    auto w = open(kThreeNodes);
    prompter_.messages.clear();
    // A new node is checked when it is added, not at the save: port 99999 is refused and the table
    // keeps its three nodes.
    setNode(*w, QStringLiteral("GOOD"), QStringLiteral("10.0.0.1"), QStringLiteral("99999"));
    clickButton(*w, "AddNodeBtn");
    EXPECT_EQ(prompter_.messages.size(), 1);
    EXPECT_EQ(w->nodeTable().size(), 3u);
}

TEST(SettingsValuesTest, AddressesAndMainWindowReading) {
    for (const char* good : {"127.0.0.1", "192.168.10.200", "pacs.example.org", "PACS-1", "::1", "fe80::1"})
        EXPECT_TRUE(checkAddress(QLatin1String(good)).isEmpty()) << good;
    // "1.2.3" and "10.1" consist of digits and dots without being four-part addresses, and they
    // may not pass as host names.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "-pacs", "pacs-", "a b", "host;rm", "10.1"})
        EXPECT_FALSE(checkAddress(QLatin1String(bad)).isEmpty()) << bad;

    // A node triple cut short reads its missing lines as empty; lines past the 16th node are
    // not read.
    QStringList lines{"@/in/", "0", "1.1.1.1", "LOCAL", "104", "2.2.2.2", "FIRST", "105", "3.3.3.3"};
    // Nine lines hold one whole node and only the address of a second.
    LocalAndRemoteNodes n = LoadDBDefaults(lines);
    // The record lists the title first, whereas the file has the address first.
    EXPECT_EQ(n.DCMNODES[0], (TDcmNodesRec{"FIRST", "2.2.2.2", "105"}));
    EXPECT_EQ(n.DCMNODES[1], (TDcmNodesRec{"", "3.3.3.3", ""}));
    EXPECT_EQ(LoadDBDefaults(QStringList{"@/in/", "0", "1.1.1.1", "LOCAL", "104"}).DCMNODES[0], TDcmNodesRec{});
    while (lines.size() < 60) lines << QStringLiteral("X");
    // Sixty lines are seven more than 16 nodes can use, and the host values must come out
    // unchanged.
    EXPECT_EQ(LoadDBDefaults(lines).LOCALDICOMAET, QStringLiteral("LOCAL"));
}

}  // namespace
