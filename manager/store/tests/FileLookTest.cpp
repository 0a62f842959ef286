// The recursive one-file-per-folder search and the random letter passwords.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include "manager/store/FileLook.h"
#include "manager/store/RandomPassword.h"

using namespace qv;

namespace {

// Makes the parent folders as well. A failed ASSERT here leaves only this helper; the calling test
// is marked as failed but runs on.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(FileLookTest, FirstMatchOfEveryFolderDepthFirstWithoutFollowingLinks) {
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/store/");
    for (const char* name : {"b.dcm", "a.dcm", "x.txt", "s1/z.dcm", "s1/deep/c.DCM", "s1/deep/d.dcm", "s1/deep/e.dcm",
                             "t2/only.txt"})
        touch(root + QLatin1String(name));
    QDir().mkpath(root + QStringLiteral("empty"));
    // A link back to the top would make a search that follows links endless.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("loop")));

    // An entry already in the list shows that the search appends and does not clear it.
    QStringList found{QStringLiteral("kept")};
    EXPECT_TRUE(FILELOOK(root + QStringLiteral("*.dcm"), found));
    // a.dcm is created after b.dcm but wins by name. A folder's own match comes before those of
    // its sub-folders, s1/deep gives d.dcm because c.DCM does not fit the case of the mask, and t2
    // and empty add nothing.
    EXPECT_EQ(found, (QStringList{QStringLiteral("kept"), root + QStringLiteral("a.dcm"), root + QStringLiteral("s1/z.dcm"),
                                  root + QStringLiteral("s1/deep/d.dcm")}));

    struct Case {
        QString spec;
        bool added;
    };
    // No match, a missing folder and a path without a mask all give false and leave the list
    // empty.
    const Case nothing[] = {
        {root + QStringLiteral("t2/*.dcm"), false},
        {root + QStringLiteral("empty/*.dcm"), false},
        {root + QStringLiteral("missing/*.dcm"), false},
        {root, false},  // no mask
    };
    for (const Case& c : nothing) {
        QStringList none;
        EXPECT_EQ(FILELOOK(c.spec, none), c.added) << c.spec.toStdString();
        EXPECT_TRUE(none.isEmpty()) << c.spec.toStdString();
    }
}

TEST(RandomPasswordTest, LengthAlphabetAndSpread) {
    // A length of zero or less gives an empty text.
    EXPECT_EQ(RANDOMPASSWORD(0), QString());
    EXPECT_EQ(RANDOMPASSWORD(-3), QString());
    EXPECT_EQ(RANDOMPASSWORD(12).size(), 12);

    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // 5200 is 100 times the 52 letters. With even draws the chance that one given letter is
    // missing is (51/52)^5200, about e^-101, so the check below does not fail by bad luck.
    const QString longOne = RANDOMPASSWORD(5200);
    ASSERT_EQ(longOne.size(), 5200);
    QSet<QChar> seen;
    for (QChar c : longOne) {
        ASSERT_TRUE(letters.contains(c)) << int(c.unicode());
        seen.insert(c);
    }
    // 100 draws per letter on average: every letter of both cases turns up.
    EXPECT_EQ(seen.size(), 52);
    // Two calls in a row must differ; with even draws, equal results have a chance of 1 in 52^16.
    EXPECT_NE(RANDOMPASSWORD(16), RANDOMPASSWORD(16));
}

}  // namespace
