/*
 * Deletes stored images, wipes the store and rebuilds the image index from the files on disk.
 * Folders are removed through removeEmptyFoldersUpTo, which asks isInsideFolder before each step
 * and so stops below the store. The wipe and the re-index list files with filesBelow and wait for
 * each image to be ready before using it. The re-index collects its files first and then replaces
 * the rows in a single transaction.
 */
#include "manager/store/StoreMaintenance.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <set>

#include "manager/store/ImageIndex.h"
#include "manager/store/StagingSorter.h"
#include "manager/store/StoreFolders.h"

namespace qv {

namespace {

// The closing "/" makes prefix tests end at a folder boundary: "/store" becomes "/store/", which
// "/store2/a.dcm" does not start with.
QString cleanFolder(const QString& path) { return withTrailingSlash(QDir::cleanPath(path)); }

// The list is complete before it is returned, so callers can delete files while they loop over it.
// It is sorted because QDirIterator promises no order.
QStringList filesBelow(const QString& folder, const QString& pattern) {
    QStringList files;
    QDirIterator it(folder, {pattern}, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

}  // namespace

// The size test matters when folder is "/": the path "/" starts with it but is not inside it.
bool isInsideFolder(const QString& path, const QString& folder) {
    const QString base = cleanFolder(folder);
    const QString clean = QDir::cleanPath(path);
    return clean.startsWith(base) && clean.size() > base.size();
}

void removeEmptyFoldersUpTo(const QString& folder, const QString& storePath, int levels) {
    QString current = QDir::cleanPath(folder);
    for (int i = 0; i < levels && isInsideFolder(current, storePath); ++i) {
        // rmdir removes only an empty folder, so its failure is the normal end of the climb and
        // nothing has to be listed first.
        if (!QDir().rmdir(current)) return;  // not empty
        current = QFileInfo(current).absolutePath();
    }
}

QStringList deleteStoredFiles(QStringList files, const QString& storePath) {
    files.sort();
    files.removeDuplicates();
    QStringList failed;
    for (const QString& file : files) {
        if (!isInsideFolder(file, storePath)) {
            failed << file;
            continue;
        }
        // A file that is already gone does not count as failed, and its folders are still tidied.
        if (QFileInfo::exists(file) && !QFile::remove(file)) failed << file;
        const QString folder = QFileInfo(file).absolutePath();
        // This must come before the folder step: a leftover index.ind would keep the series folder
        // from being empty.
        QFile::remove(folder + QStringLiteral("/index.ind"));
        // Three levels match patient, date and series: after /store/P/20240101/T1/a.dcm the climb
        // tries T1, 20240101 and P.
        removeEmptyFoldersUpTo(folder, storePath, 3);
    }
    return failed;
}

StoreWipeResult deleteStoreFiles(const QString& storePath, FileReadiness& readiness,
                                 std::chrono::milliseconds waitPerFile) {
    StoreWipeResult result;
    for (const QString& ind : filesBelow(storePath, QStringLiteral("*.ind"))) QFile::remove(ind);
    std::set<QString> folders;
    for (const QString& file : filesBelow(storePath, QStringLiteral("*.dcm"))) {
        if (!readiness.waitUntilReady(file, waitPerFile)) {
            // A file that vanished during the wait is neither deleted nor reported; only one that
            // still exists is listed.
            if (QFileInfo::exists(file)) result.notReady << file;
            continue;
        }
        if (QFile::remove(file)) ++result.deleted;
        folders.insert(QFileInfo(file).absolutePath());
    }
    // Deepest first, so that a series folder goes before its date and patient folders.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) removeEmptyFoldersUpTo(*it, storePath, 4);
    return result;
}

QStringList storedImageFiles(const QString& storePath) {
    const QString base = cleanFolder(storePath);
    QStringList stored;
    for (const QString& file : filesBelow(base, QStringLiteral("*.dcm"))) {
        const QString relative = file.mid(base.size());
        // The slashes left after the base give the depth: "P/20240101/T1/a.dcm" has 3,
        // "20240101/T1/a.dcm" has 2, and "NetTemp/x.dcm" has 1 and is left out.
        const auto depth = relative.count(QLatin1Char('/'));
        if (depth == 2 || depth == 3) stored << file;
    }
    return stored;
}

// storePath must end in "/", because "NetTemp" is appended to it directly. The waiting for files
// is done before the transaction begins, so a slow writer does not hold it open.
ReindexResult reindexdbase(ImageIndex& index, const QString& storePath, const HeaderReader& readHeader,
                           FileReadiness& readiness, std::chrono::milliseconds waitPerFile) {
    ReindexResult result;
    // Query answers left over from an earlier search are not part of the store.
    const QDir netTemp(storePath + QStringLiteral("NetTemp"));
    for (const QString& name : netTemp.entryList({QStringLiteral("*.dcm")}, QDir::Files))
        QFile::remove(netTemp.filePath(name));

    QStringList files;
    for (const QString& file : storedImageFiles(storePath)) {
        if (readiness.waitUntilReady(file, waitPerFile))
            files << file;
        else if (QFileInfo::exists(file))
            result.notReady << file;
    }
    // An empty text from createdbase means success.
    if (QString message = index.createdbase(); !message.isEmpty()) {
        result.error = message;
        return result;
    }
    // The file is reused: one an earlier installation made gains its indexes here too.
    result.error = index.ensureQueryIndexes();
    // The old rows go in the same transaction as the new ones come: a re-index that fails
    // anywhere, its commit included, leaves the index as it was.
    const auto failed = [&result](const QString& why) {
        // This replaces any note from ensureQueryIndexes. The count returns to 0 because leaving
        // the function without a commit undoes the rows added so far.
        result.error = QStringLiteral("Unable to re-index the DataBase (%1); the DataBase is unchanged.").arg(why);
        result.indexed = 0;
        return result;
    };
    IndexTransaction transaction(index);
    if (!transaction.begun()) return failed(transaction.error());
    if (QString error; !index.deleteAllRows(&error)) return failed(error);
    for (const QString& file : files) {
        DICOMdata header;
        readHeader(file, header);
        if (header.STUDYTAG.empty()) continue;
        if (header.SERIENAME.empty()) header.SERIENAME = std::to_string(header.SERIESNUM);
        // The rows name the patients as the sorter names them.
        header.PATIENTNAME = patientFolderName(header.PATIENTNAME, header.PATIENTID).toStdString();
        QString error;
        if (!index.addtodatabase(header, file, &error)) return failed(error);
        ++result.indexed;
    }
    if (!transaction.commit()) return failed(transaction.error());
    return result;
}

}  // namespace qv
