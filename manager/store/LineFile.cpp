/*
 * Turns small text files into lists of lines and back. replaceLines joins the two halves: it reads
 * everything, changes lines in memory and hands the full list to writeLinesAtomically, so changing
 * one line rewrites the file.
 */
#include "manager/store/LineFile.h"

#include <QFile>
#include <QSaveFile>

namespace qv {

std::optional<QStringList> readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    // Splitting an empty text would give one empty line, so an empty file is answered here with no
    // lines.
    if (text.isEmpty()) return QStringList{};
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break ends the last line; it does not start an empty one.
    if (text.endsWith(QLatin1Char('\n'))) lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return lines;
}

bool writeLinesAtomically(const QString& path, const QStringList& lines) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool replaceLines(const QString& path, const std::map<int, QString>& lines) {
    QStringList content = readLines(path).value_or(QStringList{});
    for (const auto& [index, text] : lines) {
        while (content.size() <= index) content.append(QString());
        content[index] = text;
    }
    return writeLinesAtomically(path, content);
}

}  // namespace qv
