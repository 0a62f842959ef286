#pragma once
// File work on the store behind the delete, delete-everything and re-index actions. Every
// path is confined to the store folder: folders are removed only below it, never itself.
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

#include "common/DicomData.h"
#include "manager/store/FileReadiness.h"

namespace qv {

class ImageIndex;

// True when path lies strictly inside folder (both absolute; ".." and links not followed).
bool isInsideFolder(const QString& path, const QString& folder);

// Removes folder and then its parents while they are empty, stopping below storePath.
void removeEmptyFoldersUpTo(const QString& folder, const QString& storePath, int levels);

// Deletes each stored file (in path order), the index.ind of its folder, and its series,
// date and patient folders when they are left empty. Files outside the store are not
// touched. Returns the files that could not be deleted.
QStringList deleteStoredFiles(QStringList files, const QString& storePath);

struct StoreWipeResult {
    int deleted = 0;
    QStringList notReady;  // still being written when the wait ran out; kept
};

// Deletes every "*.ind" and "*.dcm" below the store (staging files included), each "*.dcm"
// once it is ready, then the folders left empty.
StoreWipeResult deleteStoreFiles(const QString& storePath, FileReadiness& readiness,
                                 std::chrono::milliseconds waitPerFile);

// The "*.dcm" files of the store tree <patient>/<date>/<series>/ (or <date>/<series>/ for an
// empty patient name), sorted by path: staging files and scratch folders are left out.
QStringList storedImageFiles(const QString& storePath);

using HeaderReader = std::function<bool(const QString& file, DICOMdata& header)>;

struct ReindexResult {
    int indexed = 0;
    QStringList notReady;
    QString error;  // why the re-index failed, or why the store may be slow after it
};

// Empties the index and fills it again from the stored files: files without a Study
// Instance UID are skipped, an empty series name becomes the series number, and the patient
// is named as the sorter names the patient's folder.
ReindexResult reindexdbase(ImageIndex& index, const QString& storePath, const HeaderReader& readHeader,
                           FileReadiness& readiness, std::chrono::milliseconds waitPerFile);

}  // namespace qv
