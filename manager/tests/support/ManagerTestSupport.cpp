#include "support/ManagerTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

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
    if (!texts.empty()) {
        answer.swap(texts.front());
        texts.pop_front();
    }
    return answer;
}

int ScriptedPrompter::askChoice(const QString& title, const QString& text, const QStringList&, int defaultButton,
                                int) {
    questions << title + QLatin1Char('|') + text;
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

QStringList TempInstall::lines(const QString& path) const { return readLines(path).value_or(QStringList{}); }

void ensureApplication() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "manager-test";
    static char* argv[] = {name, nullptr};
    // Lives until the test program ends; GoogleTest owns main.
    new QApplication(argc, argv);
}

bool underAddressSpaceLimit(const char* testName, unsigned long long extraBytes) {
    const char* const child = "QV_ADDRESS_SPACE_CHILD";
    if (!qEnvironmentVariableIsSet(child)) {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(child), QStringLiteral("1"));
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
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
    const rlim_t limit = static_cast<rlim_t>(kilobytes) * 1024 + extraBytes;
    const rlimit bounds{limit, limit};
    EXPECT_EQ(setrlimit(RLIMIT_AS, &bounds), 0);
    return true;
}

}  // namespace qv::test
