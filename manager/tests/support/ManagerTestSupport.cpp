#include "support/ManagerTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "manager/store/ImageIndex.h"
#include "manager/store/LineFile.h"

namespace qv::test {

void ScriptedPrompter::showMessage(const QString& text) { messages << text; }

void ScriptedPrompter::showWarning(const QString& text) { warnings << text; }

bool ScriptedPrompter::askYesNo(const QString& title, const QString& text) {
    questions << title + QLatin1Char('|') + text;
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedPrompter::askText(const QString& title, const QString& label, const QString& initial) {
    questions << title + QLatin1Char('|') + label;
    std::optional<QString> answer(initial);
    // A scripted nullopt is passed on as it is, so a test can play a dialog left without an
    // answer; once the script is empty, the initial text comes back.
    if (!texts.empty()) {
        answer.swap(texts.front());
        texts.pop_front();
    }
    return answer;
}

int ScriptedPrompter::askChoice(const QString& title, const QString& text, const QStringList&, int defaultButton,
                                int) {
    questions << title + QLatin1Char('|') + text;
    // The buttons are not looked at, so a scripted index is returned even if no such button was
    // offered.
    if (choices.empty()) return defaultButton;
    const int choice = choices.front();
    choices.pop_front();
    return choice;
}

TempInstall::TempInstall() {
    app = root.path() + QStringLiteral("/app/");
    home = root.path() + QStringLiteral("/home/");
    QDir().mkpath(app);
    QDir().mkpath(home);
}

void TempInstall::writeFile(const QString& path, const QStringList& content) const {
    writeLinesAtomically(path, content);
}

// A file that readLines gives no value for looks the same as an empty one here.
QStringList TempInstall::lines(const QString& path) const { return readLines(path).value_or(QStringList{}); }

void ensureApplication() {
    if (QApplication::instance()) return;
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "manager-test";
    static char* argv[] = {name, nullptr};
    // Lives until the test program ends; GoogleTest owns main.
    new QApplication(argc, argv);
}

namespace {

// Runs `use` on a connection of its own to the file, removed afterwards.
template <typename Result>
Result withConnection(const QString& file, const std::function<Result(QSqlDatabase&)>& use) {
    const QString name = QStringLiteral("test-support-") + file;
    Result result{};
    {
        // The inner scope ends the handle before removeDatabase, which otherwise finds the
        // connection still in use. For the same reason `use` must return plain data and no open
        // query.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) result = use(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// Expects a query just executed, as reading starts with next(). NULL and empty text both come out
// empty, and a failed query gives no rows.
QStringList rowsAsText(QSqlQuery&& q) {
    QStringList rows;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < q.record().count(); ++i) fields << q.value(i).toString();
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

}  // namespace

bool writeEarlierIndexFile(const QString& file) {
    return withConnection<bool>(file, [](QSqlDatabase& db) {
        QSqlQuery q(db);
        return q.exec(QString::fromLatin1(kCreateTableStatement)) && q.exec(QString::fromLatin1(kCreateIdIndexStatement));
    });
}

QStringList indexStatements(const QString& file) {
    return withConnection<QStringList>(file, [](QSqlDatabase& db) {
        QSqlQuery q(db);
        // An index SQLite created by itself has no statement and shows as "name|".
        q.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name"));
        return rowsAsText(std::move(q));
    });
}

QString tableContent(const QString& file) {
    return withConnection<QString>(file, [](QSqlDatabase& db) {
        QSqlQuery q(db);
        QStringList content;
        // Only these two names are read, so further indexes leave the text unchanged;
        // indexStatements shows those.
        q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name IN ('DCMDATA', 'Data_id_idx') ORDER BY name"));
        content << rowsAsText(std::move(q));
        q.exec(QStringLiteral("SELECT * FROM \"DCMDATA\" ORDER BY \"id\""));
        content << rowsAsText(std::move(q));
        // The sequence remembers the highest id handed out, so a row added and deleted again still
        // leaves a trace.
        q.exec(QStringLiteral("SELECT * FROM sqlite_sequence"));
        content << rowsAsText(std::move(q));
        return content.join(QLatin1Char('\n'));
    });
}

ReadOnlyPath::ReadOnlyPath(const QString& path) : path_(path) {
    if (::geteuid() == 0) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        int flags = 0;
        // The present flags are read first and the immutable bit added to them, so the others
        // survive. A file system without such flags fails one of the calls and leaves ok_ false.
        ok_ = fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
              (flags |= FS_IMMUTABLE_FL, ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
    } else {
        // A folder keeps its execute bit so that it can still be entered.
        ok_ = QFile::setPermissions(path, QFileInfo(path).isDir() ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
    }
}

// An open fd_ tells that the flag was used, otherwise the modes are restored. This must run before
// the surrounding temporary folder is removed, as an immutable file cannot be deleted: declare the
// object after the TempInstall.
ReadOnlyPath::~ReadOnlyPath() {
    if (fd_ >= 0) {
        int flags = 0;
        if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd_);
    } else {
        // The earlier modes are not remembered: the owner gets full access back, group and others
        // get none.
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner |
                                         (QFileInfo(path_).isDir() ? QFile::ExeOwner : QFile::Permissions{}));
    }
}

bool underAddressSpaceLimit(const char* testName, unsigned long long extraBytes) {
    const char* const child = "QV_ADDRESS_SPACE_CHILD";
    // The variable marks the child; without it the child would start a child of its own, and so
    // on.
    if (!qEnvironmentVariableIsSet(child)) {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(child), QStringLiteral("1"));
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        // The link leads to this same test program. testName must be the calling test's full name,
        // since the child has to arrive at this call again.
        run.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=") + QString::fromLatin1(testName)});
        EXPECT_TRUE(run.waitForFinished(600000));
        const std::string output = run.readAll().toStdString();
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(run.exitCode(), 0) << output;
        return false;
    }
    std::ifstream status("/proc/self/status");
    long long kilobytes = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) kilobytes = std::stoll(line.substr(7));
    EXPECT_GT(kilobytes, 0);
    // VmSize is in kilobytes: 200000 kB and 1048576 extra bytes give a limit of 205848576 bytes.
    const rlim_t limit = static_cast<rlim_t>(kilobytes) * 1024 + extraBytes;
    // The hard limit is lowered too and holds for the rest of the process, which is why a child is
    // used.
    const rlimit bounds{limit, limit};
    EXPECT_EQ(setrlimit(RLIMIT_AS, &bounds), 0);
    return true;
}

}  // namespace qv::test
