#pragma once
// Shared by the desktop program's tests: a prompter that answers from a script and records
// every text, and a temporary application folder with a home folder beside it.
#include <QStringList>
#include <QTemporaryDir>
#include <deque>

#include "dialogs/Prompter.h"

namespace qv::test {

class ScriptedPrompter : public Prompter {
public:
    void showMessage(const QString& text) override;
    void showWarning(const QString& text) override;
    bool askYesNo(const QString& title, const QString& text) override;
    std::optional<QString> askText(const QString& title, const QString& label, const QString& initial) override;
    int askChoice(const QString& title, const QString& text, const QStringList& buttons, int defaultButton,
                  int escapeButton) override;

    std::deque<bool> answers;            // yes/no answers in order; "yes" once they run out
    std::deque<std::optional<QString>> texts;
    std::deque<int> choices;             // button indices in order; the default once they run out
    QStringList messages;                // every message shown
    QStringList warnings;                // every warning shown
    QStringList questions;               // "title|text" of every question asked
};

struct TempInstall {
    QTemporaryDir root;
    QString app;   // application folder, with "/"
    QString home;  // home folder, with "/"
    TempInstall();
    void writeFile(const QString& path, const QStringList& lines) const;
    QStringList lines(const QString& path) const;
};

// The application singleton for the GUI tests (offscreen platform).
void ensureApplication();

// For a test that must hold under an address-space limit (GoogleTest name "Suite.Test"): here it
// runs the test again in a child process of this program, expects it to pass there and returns
// false; in that child it sets the limit to what the program holds now and `extraBytes` more
// and returns true, and the test goes on under the limit.
bool underAddressSpaceLimit(const char* testName, unsigned long long extraBytes);

}  // namespace qv::test
