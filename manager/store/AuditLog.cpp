/*
 * Appends timestamped entries, each with a copy of the console text, to a log whose existence is
 * the on switch: create() starts it, and writelog() adds nothing without it. Entries from other
 * threads are handed to the object's own thread, so they are written one at a time.
 */
#include "manager/store/AuditLog.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace qv {

QString auditTimeText(const QDateTime& when) {
    const QDate d = when.date();
    // Only the year is padded: 5 March 2007 gives 5-3-07.
    QString text = QStringLiteral("%1-%2-%3").arg(d.day()).arg(d.month()).arg(d.year() % 100, 2, 10, QLatin1Char('0'));
    // A time of exactly midnight is left out, as for a bare date.
    if (when.time() != QTime(0, 0)) text += QLatin1Char(' ') + when.time().toString(QStringLiteral("hh:mm:ss"));
    return text;
}

QString auditEntryText(const QDateTime& when, const QString& message, const QString& console) {
    return QStringLiteral("\n ****** ") + auditTimeText(when) + QStringLiteral(": ") + message +
           QStringLiteral("\n\n") + console + QLatin1Char('\n');
}

AuditLog::AuditLog(QString logPath, std::function<QString()> consoleText, QObject* parent)
    : QObject(parent), path_(std::move(logPath)), consoleText_(std::move(consoleText)) {}

bool AuditLog::exists() const { return QFileInfo::exists(path_); }

bool AuditLog::create() {
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray line =
        (QStringLiteral("Log creation date: ") + auditTimeText(QDateTime::currentDateTime()) + QLatin1Char('\n'))
            .toUtf8();
    file.write(line);
    return file.commit();
}

// Blocks until the entry has been handled, so the owning thread must be running its event loop and
// not waiting for the caller.
void AuditLog::writelog(const QString& message) {
    if (QThread::currentThread() == thread()) {
        writeHere(message);
        return;
    }
    // The entry copies the console, which only the GUI thread may read.
    QMetaObject::invokeMethod(this, [this, message] { writeHere(message); }, Qt::BlockingQueuedConnection);
}

void AuditLog::writeHere(const QString& message) {
    QFile old(path_);
    if (!old.open(QIODevice::ReadOnly)) return;  // no log: logging is switched off
    QByteArray content = old.readAll();
    old.close();
    if (!content.isEmpty() && !content.endsWith('\n')) content += '\n';
    const QString console = consoleText_ ? consoleText_() : QString();
    content += auditEntryText(QDateTime::currentDateTime(), message, console).toUtf8();
    // The whole log is rewritten to a temporary file that replaces the old one on commit, so a
    // failed write keeps the earlier entries.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) return;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

}  // namespace qv
