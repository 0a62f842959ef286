#pragma once
// ZIP archives brought in by the import and by a drop onto the main window. No entry is
// ever extracted under its own path: each file entry is streamed into the staging folder
// under "importdcm" + its index + ".dcm" (a free variant of that name when it is taken), so
// an archive cannot place or replace a file anywhere. Entries that name a folder, a link,
// an absolute path or a ".." step are skipped, as are entries too large for the free disk.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace qv {

struct UnzipResult {
    QString error;         // the archive could not be opened or read at all
    QStringList staged;    // paths of the staged copies
    QStringList skipped;   // "<entry>: <reason>", one per file entry left out (folder entries are structure)
};

// Why an entry's name is refused ("" when it may be read): folders, absolute paths and
// ".." steps, with either slash.
QString refusedEntryName(const QString& name);

// Free bytes that an unpacked entry must leave on the staging folder's disk.
inline constexpr std::uint64_t kZipDiskReserve = 64ull << 20;

// Unpacks every acceptable entry of the archive (read where it lies, never changed) into
// the staging folder.
UnzipResult UnzipFile(const QString& archive, const QString& stagingFolder);

}  // namespace qv
