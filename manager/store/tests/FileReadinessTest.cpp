// Readiness of a file that another process may still be writing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <chrono>
#include <thread>

#include "manager/store/FileReadiness.h"
#include "support/ManagerTestSupport.h"

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// With settled set, the modification time is moved back one hour. That happens after the content
// is written and closed, since a later write would bring the time forward again.
QString makeFile(const QString& path, const QByteArray& content, bool settled) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    f.close();
    if (settled) {
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    }
    return path;
}

TEST(FileReadinessTest, LooksAtLocksSizeAndTime) {
    TempInstall install;
    const QString dir = install.root.path();
    FileReadiness readiness;

    EXPECT_FALSE(readiness.isSettled(dir + QStringLiteral("/missing.dcm")));
    // A file last changed an hour ago passes at the first look.
    EXPECT_TRUE(readiness.isSettled(makeFile(dir + QStringLiteral("/settled.dcm"), "x", true)));

    const QString fresh = makeFile(dir + QStringLiteral("/fresh.dcm"), "x", false);
    // A file just written needs two looks: the first has nothing to compare with, the second finds
    // it unchanged. The result depends on earlier calls, so the same object must make both.
    EXPECT_FALSE(readiness.isSettled(fresh));
    EXPECT_TRUE(readiness.isSettled(fresh));

    const QString growing = makeFile(dir + QStringLiteral("/growing.dcm"), "x", false);
    EXPECT_FALSE(readiness.isSettled(growing));
    // The file grows from 1 to 5 bytes between the looks, so the second one may not accept it.
    QFile more(growing);
    more.open(QIODevice::Append);
    more.write("more");
    more.close();
    EXPECT_FALSE(readiness.isSettled(growing));

    // A writer holding an advisory lock keeps even a settled file from being ready.
    const QString locked = makeFile(dir + QStringLiteral("/locked.dcm"), "x", true);
    // An flock lock belongs to the open file, not to the process, so this descriptor conflicts
    // with one opened elsewhere in the same test.
    const int writer = ::open(QFile::encodeName(locked).constData(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    EXPECT_FALSE(readiness.isSettled(locked));
    const auto start = std::chrono::steady_clock::now();
    // The wait must use up its 300 ms before it gives up.
    EXPECT_FALSE(readiness.waitUntilReady(locked, 300ms, 50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    ::close(writer);
    // Closing the only descriptor released the lock, and the old modification time lets the file
    // pass.
    EXPECT_TRUE(readiness.waitUntilReady(locked, 300ms, 50ms));
}

TEST(FileReadinessTest, WaitEndsWhenTheWriterFinishes) {
    TempInstall install;
    const QString path = makeFile(install.root.path() + QStringLiteral("/incoming.dcm"), "x", false);
    FileReadiness readiness;
    std::thread writer([&] {
        // The writes come about 30 ms apart, well below the 100 ms between looks, so a pause
        // between two chunks should not be taken for the end.
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(30ms);
            QFile f(path);
            f.open(QIODevice::Append);
            f.write("chunk");
        }
    });
    EXPECT_TRUE(readiness.waitUntilReady(path, 5s, 100ms));
    writer.join();
    QFile f(path);
    // 1 byte at first and 3 chunks of 5 make 16; the size is read after the join, when no more
    // writes can come.
    EXPECT_EQ(f.size(), 1 + 3 * 5);
}

}  // namespace
