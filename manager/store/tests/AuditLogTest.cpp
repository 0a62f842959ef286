// The audit log's time text, the exact shape of an entry, entries from a worker thread and
// the log switched off by deleting the file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <atomic>
#include <thread>

#include "manager/store/AuditLog.h"
#include "support/ManagerTestSupport.h"

using namespace qv;
using namespace qv::test;

namespace {

// A file that cannot be opened reads as an empty text, so the content checks fail on it.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(AuditLogTest, TimeTextAndEntryShape) {
    // Day and month carry no leading zero and the year has two digits. At exactly midnight the
    // time part is dropped, and one second later it is back, which is why both times are in the
    // table.
    const struct {
        QDateTime when;
        const char* expected;
    } times[] = {
        {QDateTime(QDate(2026, 12, 17), QTime(9, 5, 3)), "17-12-26 09:05:03"},
        {QDateTime(QDate(2005, 1, 2), QTime(23, 59, 59)), "2-1-05 23:59:59"},
        {QDateTime(QDate(2005, 1, 2), QTime(0, 0, 0)), "2-1-05"},
        {QDateTime(QDate(2005, 1, 2), QTime(0, 0, 1)), "2-1-05 00:00:01"},
    };
    for (const auto& t : times) EXPECT_EQ(auditTimeText(t.when), QLatin1String(t.expected));

    const QDateTime when(QDate(2026, 3, 4), QTime(10, 11, 12));
    // With an empty console the blank line and the final line break remain, hence three line
    // breaks in a row after the title.
    EXPECT_EQ(auditEntryText(when, QStringLiteral("Patient Deletion"), QString()),
              QStringLiteral("\n ****** 4-3-26 10:11:12: Patient Deletion\n\n\n"));
    // Line breaks inside the title and the console text pass through unchanged.
    EXPECT_EQ(auditEntryText(when, QStringLiteral("two\nlines"), QStringLiteral("console a\nconsole b")),
              QStringLiteral("\n ****** 4-3-26 10:11:12: two\nlines\n\nconsole a\nconsole b\n"));
}

TEST(AuditLogTest, EntriesRepeatTheConsoleAndStopWhenTheFileIsGone) {
    ensureApplication();
    TempInstall install;
    const QString path = install.root.path() + QStringLiteral("/audit.log");
    QString console = QStringLiteral("line 1\nline 2");
    // The log gets a function, not a text, so it can ask for the console's content when an entry
    // is written.
    AuditLog log(path, [&] { return console; });
    // Writing does not bring the file into being; only create() does.
    log.writelog(QStringLiteral("before creation"));
    EXPECT_FALSE(QFile::exists(path));

    ASSERT_TRUE(log.create());
    log.writelog(QStringLiteral("first"));
    log.writelog(QStringLiteral("second"));
    const QString text = readAll(path);
    // One copy of the console for each of the two entries; the creation line brings none.
    EXPECT_EQ(text.count(QStringLiteral("line 1\nline 2\n")), 2);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Log creation date: ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(": second\n\nline 1\nline 2\n")));
    EXPECT_LT(text.indexOf(QStringLiteral(": first\n")), text.indexOf(QStringLiteral(": second\n")));

    // The file is removed behind the log's back, and the next entry must not make it again.
    QFile::remove(path);
    log.writelog(QStringLiteral("after deletion"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(AuditLogTest, WorkerThreadEntriesAreWrittenOnTheOwningThreadOneAtATime) {
    ensureApplication();
    TempInstall install;
    const QString path = install.root.path() + QStringLiteral("/audit.log");
    // Counts the console reads made on a thread other than the one that owns the log. It is atomic
    // because a failing log would raise it from several workers at once.
    std::atomic<int> foreignReads{0};
    QThread* const owner = QThread::currentThread();
    AuditLog log(path, [&] {
        if (QThread::currentThread() != owner) ++foreignReads;
        return QStringLiteral("console");
    });
    ASSERT_TRUE(log.create());

    constexpr int kWorkers = 4;
    constexpr int kEntriesEach = 10;
    // The main thread watches this counter while it keeps processing events, since entries from
    // workers are written on this thread.
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < kEntriesEach; ++i) log.writelog(QStringLiteral("worker %1 entry %2").arg(w).arg(i));
            ++finished;
        });
    while (finished < kWorkers) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Joining comes only after all workers have reported: a join before that would stop the event
    // processing that their entries may depend on.
    for (std::thread& t : workers) t.join();

    EXPECT_EQ(foreignReads, 0);
    const QString text = readAll(path);
    // 4 workers with 10 entries each must leave 40 entry headers, so none is lost or doubled.
    EXPECT_EQ(text.count(QStringLiteral(" ****** ")), kWorkers * kEntriesEach);
    // Each search text spans an entry from its title to its console text, so two entries mixed
    // into each other would not match.
    for (int w = 0; w < kWorkers; ++w)
        for (int i = 0; i < kEntriesEach; ++i)
            EXPECT_TRUE(text.contains(QStringLiteral(": worker %1 entry %2\n\nconsole\n").arg(w).arg(i)));
}

}  // namespace
