// The per-user folders: desktop, hidden settings folder and the name without extension.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "manager/store/UserFolders.h"
#include "support/ManagerTestSupport.h"

using namespace qv;
using namespace qv::test;

namespace {

TEST(UserFoldersTest, NamesWithoutExtension) {
    // The name is cut at its last dot, unless that dot is the first character: archive.tar.gz
    // loses .gz alone, .a.b becomes .a, and .profile stays whole.
    const struct {
        const char* in;
        const char* out;
    } names[] = {{"archive.tar.gz", "archive.tar"}, {".profile", ".profile"}, {"viewer", "viewer"},
                 {"QVManager.exe", "QVManager"},    {".a.b", ".a"},          {"", ""}};
    for (const auto& n : names) EXPECT_EQ(FILENAMENOEXT(QLatin1String(n.in)), QLatin1String(n.out)) << n.in;
}

TEST(UserFoldersTest, DesktopAndSettingsFoldersUnderHome) {
    TempInstall install;
    // HOME belongs to the whole test process, so it is put back at the end. The checks in between
    // are EXPECTs, which carry on after a failure and so still reach that line.
    const QByteArray savedHome = qgetenv("HOME");
    const QString home = install.root.path() + QStringLiteral("/u");
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));

    // Without a Desktop folder the home folder itself is the answer.
    EXPECT_EQ(DESKTOPFOLDER(), home + QStringLiteral("/"));
    QDir().mkpath(home + QStringLiteral("/Desktop"));
    EXPECT_EQ(DESKTOPFOLDER(), home + QStringLiteral("/Desktop/"));

    // The hidden folder takes the program's file name without path or extension, and the call
    // creates it.
    EXPECT_EQ(DEFAULTSDIR(QString(), QStringLiteral("/opt/qv/viewer")), home + QStringLiteral("/.viewer/"));
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/.viewer")).isDir());
    EXPECT_EQ(DEFAULTSDIR(QStringLiteral("presets"), QStringLiteral("viewer.bin")), home + QStringLiteral("/.viewer/presets/"));
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/.viewer/presets")).isDir());
    // Missing parents are not created; the result is then a null string instead of a path.
    EXPECT_EQ(DEFAULTSDIR(QStringLiteral("no/such/parent"), QStringLiteral("viewer")), QString());
    EXPECT_EQ(ININAME(QStringLiteral("/opt/qv/")), QStringLiteral("/opt/qv/Quovera.ini"));

    qputenv("HOME", savedHome);
}

}  // namespace
