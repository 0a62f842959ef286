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

// An index file as an earlier installation made it: the table and its id index, nothing more.
bool writeEarlierIndexFile(const QString& file);
// Read through a connection of their own: the indexes of an index file, each as its name and
// statement, by name; and its table as text (the table and id index statements, every row,
// the id sequence).
QStringList indexStatements(const QString& file);
QString tableContent(const QString& file);

// Makes a file or a folder read-only for its owner, the superuser included (the immutable
// flag stops every user; file modes stop all but the superuser), and undoes it at the end.
class ReadOnlyPath {
public:
    explicit ReadOnlyPath(const QString& path);
    ~ReadOnlyPath();
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;
    // False when this file system cannot make it read-only for this user.
    bool ok() const { return ok_; }

private:
    QString path_;
    int fd_ = -1;
    bool ok_ = false;
};

// For a test that must hold under an address-space limit (GoogleTest name "Suite.Test"): here it
// runs the test again in a child process of this program, expects it to pass there and returns
// false; in that child it sets the limit to what the program holds now and `extraBytes` more
// and returns true, and the test goes on under the limit.
bool underAddressSpaceLimit(const char* testName, unsigned long long extraBytes);

}  // namespace qv::test
