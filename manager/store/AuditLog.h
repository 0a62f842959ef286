#pragma once
// audit.log in the store folder: a creation line, then one entry per action of note, each
// carrying a copy of the process console.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

namespace qv {

// Day-month-year without leading zeros, two-digit year, then hh:mm:ss; the time is left out
// at exactly midnight.
QString auditTimeText(const QDateTime& when);

// The bytes one entry appends: an empty line, " ****** <time>: <message>", an empty line,
// the console's text and a line break.
QString auditEntryText(const QDateTime& when, const QString& message, const QString& console);

class AuditLog : public QObject {
    Q_OBJECT
public:
    // consoleText gives the process console's text; it is read on this object's thread.
    AuditLog(QString logPath, std::function<QString()> consoleText, QObject* parent = nullptr);

    const QString& path() const { return path_; }
    bool exists() const;

    // Writes the file with its creation line; false when that fails.
    bool create();

    // Appends one entry when the file exists; the file is replaced only once the new content
    // is complete. Callable from any thread: the entry is written on this object's thread,
    // one at a time, and the caller waits for it.
    void writelog(const QString& message);

private:
    void writeHere(const QString& message);

    QString path_;
    std::function<QString()> consoleText_;
};

}  // namespace qv
