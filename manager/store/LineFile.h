#pragma once
// Plain positional line files (dbdefaults.ini, docker.ini): read whole, written whole through
// a temporary file that replaces the old one only once complete.
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace qv {

// The file's lines without their line breaks (LF or CR LF); nullopt when it cannot be read.
std::optional<QStringList> readLines(const QString& path);

// Writes every line followed by a line break; a crash or full disk leaves the old file.
bool writeLinesAtomically(const QString& path, const QStringList& lines);

// Replaces the given lines (by index), padding a short file with empty lines, keeps the rest.
bool replaceLines(const QString& path, const std::map<int, QString>& lines);

}  // namespace qv
