/*
 * Unpacks a ZIP archive into the staging folder, one entry at a time. UnzipFile opens the archive
 * read-only and puts each entry through checks on its name, recorded type, stated size and the
 * free disk space. An entry that passes is streamed by streamEntry into a reserved hidden file,
 * and publishStaged is called only once that file is complete. A failing entry is noted in skipped
 * and the loop goes on; error is set only when the archive cannot be opened.
 */
#include "manager/exchange/ZipImport.h"

#include <QFile>
#include <QRegularExpression>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "manager/store/StagingHandOver.h"

namespace qv {

namespace {

struct ArchiveCloser {
    // Closes the archive without writing anything back to it.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// Free bytes for us on the disk that holds folder; 0 when unknown.
std::uint64_t freeBytes(const QString& folder) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return 0;
    // f_bavail leaves out the blocks kept for privileged users, and f_frsize is the unit it counts
    // in. The cast comes before the product so that it is worked out in 64 bits.
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// A write may take only part of the data: of 65536 bytes it may accept 40000, and the next round
// then offers the remaining 25536. An interrupted call is repeated; on any other error errno is
// left for the caller to report.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The file type that a Unix-made archive records for an entry; 0 when not recorded.
mode_t recordedType(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return 0;
    if (system != ZIP_OPSYS_UNIX) return 0;
    // The upper 16 bits hold the Unix mode: 0x81A40000 gives 0x81A4, octal 100644, and the mask
    // leaves S_IFREG.
    return static_cast<mode_t>((attributes >> 16) & S_IFMT);
}

// Streams one entry into a hidden file in the staging folder; returns why it failed.
QString streamEntry(zip_t* archive, zip_uint64_t index, std::uint64_t size, const QString& hidden) {
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry) return QString::fromUtf8(zip_strerror(archive));
    // Without O_CREAT the hidden file must already exist, and O_NOFOLLOW makes the open fail if a
    // link stands at that name.
    const int fd = ::open(QFile::encodeName(hidden).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
    char buffer[1 << 16];
    std::uint64_t written = 0;
    QString why;
    for (;;) {
        const zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
        if (n < 0) {
            why = QString::fromUtf8(zip_file_strerror(entry.get()));
            break;
        }
        if (n == 0) break;
        written += static_cast<std::uint64_t>(n);
        // The stated size was checked against the disk; an entry that grows past it is lying.
        if (written > size) {
            why = QStringLiteral("larger than the archive states");
            break;
        }
        if (!writeAll(fd, buffer, static_cast<std::size_t>(n))) {
            why = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
    }
    // Some write errors surface only at close; an earlier reason is kept, being nearer the cause.
    if (::close(fd) != 0 && why.isEmpty()) why = QString::fromLocal8Bit(std::strerror(errno));
    if (why.isEmpty() && written != size) why = QStringLiteral("shorter than the archive states");
    return why;
}

}  // namespace

// The name is judged as text, without touching the disk. A step must equal ".." exactly: "a/../b"
// and "a\..\b" are refused, "a..b" passes. A colon in second place counts as a drive letter, so
// "C:x" is refused too.
QString refusedEntryName(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("no name");
    if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))) return QStringLiteral("a folder");
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        (name.size() >= 2 && name[1] == QLatin1Char(':')))
        return QStringLiteral("an absolute path");
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    for (const QString& step : name.split(separators))
        if (step == QLatin1String("..")) return QStringLiteral("a path leaving the archive");
    return {};
}

UnzipResult UnzipFile(const QString& archivePath, const QString& stagingFolder) {
    UnzipResult result;
    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // The text belongs to the error object, so it is copied into the result before
        // zip_error_fini.
        result.error = QStringLiteral("Unable to open %1: %2").arg(archivePath, QString::fromUtf8(zip_error_strerror(&error)));
        zip_error_fini(&error);
        return result;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            result.skipped << QStringLiteral("#%1: unreadable entry").arg(i);
            continue;
        }
        const QString name = QString::fromUtf8(stat.name);
        auto skip = [&](const QString& reason) { result.skipped << name + QStringLiteral(": ") + reason; };
        const mode_t type = recordedType(archive.get(), index);
        // Folder entries are the archive's structure, not refused files: nothing to report.
        if (type == S_IFDIR || name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))) continue;
        if (const QString refused = refusedEntryName(name); !refused.isEmpty()) {
            skip(refused);
            continue;
        }
        if (type == S_IFLNK) {
            skip(QStringLiteral("a link"));
            continue;
        }
        // Type 0 means none was recorded, as in archives not made on Unix; such an entry is taken
        // as a plain file.
        if (type != 0 && type != S_IFREG) {
            skip(QStringLiteral("not a plain file"));
            continue;
        }
        // Both the disk check and the length check in streamEntry rest on the stated size.
        if (!(stat.valid & ZIP_STAT_SIZE)) {
            skip(QStringLiteral("no size stated"));
            continue;
        }
        // Asked anew for each entry, since the copies already staged have used up space.
        const std::uint64_t available = freeBytes(stagingFolder);
        // A 100 MiB entry needs 164 MiB free. When the free space is unknown, the 0 refuses even
        // an empty entry.
        if (stat.size + kZipDiskReserve > available) {
            skip(QStringLiteral("too large for the free disk space"));
            continue;
        }
        QString error;
        const QString hidden = reserveStagingFile(stagingFolder, QStringLiteral("importdcm%1.dcm").arg(i));
        if (hidden.isEmpty()) {
            skip(QStringLiteral("unable to write into ") + stagingFolder);
            continue;
        }
        if (const QString why = streamEntry(archive.get(), index, stat.size, hidden); !why.isEmpty()) {
            // Removes the partial copy, so a failed entry leaves no truncated image behind.
            QFile::remove(hidden);
            skip(why);
            continue;
        }
        const QString staged = publishStaged(hidden, stagingFolder, QStringLiteral("importdcm%1.dcm").arg(i), &error);
        if (staged.isEmpty())
            skip(error);
        else
            result.staged << staged;
    }
    return result;
}

}  // namespace qv
