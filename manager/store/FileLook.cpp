/*
 * Walks a folder tree depth first, adding a folder's own match before those of its subfolders;
 * results are appended, so earlier entries in the list stay.
 */
#include "manager/store/FileLook.h"

#include <QDir>
#include <QFileInfo>

namespace qv {

namespace {

bool lookIn(const QString& folder, const QString& mask, QStringList& found) {
    QDir dir(folder);
    bool added = false;
    const QStringList files =
        dir.entryList({mask}, QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive, QDir::Name);
    if (!files.isEmpty()) {
        found << dir.filePath(files.first());
        added = true;
    }
    // The recursive call stands left of ||, so an earlier match does not stop the search of the
    // remaining subfolders.
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
        added = lookIn(dir.filePath(sub), mask, found) || added;
    return added;
}

}  // namespace

bool FILELOOK(const QString& FILESPEC, QStringList& FILELOOKLST) {
    const QFileInfo spec(FILESPEC);
    if (spec.fileName().isEmpty() || !QFileInfo(spec.path()).isDir()) return false;
    return lookIn(spec.path(), spec.fileName(), FILELOOKLST);
}

}  // namespace qv
