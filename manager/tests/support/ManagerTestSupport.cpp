#include "support/ManagerTestSupport.h"

#include <QApplication>
#include <QDir>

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

}  // namespace qv::test
