/*
 * Copies stored files one by one, keeping their path below the store. A file whose folder or copy
 * fails is skipped and the rest go on, so the count can be smaller than the list.
 */
#include "manager/store/DesktopCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "tools/FileCopy.h"

namespace qv {

int copySeriesToDesktop(const QStringList& files, const QString& storePath, const QString& homeDir) {
    // homeDir must end in "/", since the folder name is appended directly.
    const QString desktop = homeDir + QStringLiteral("Desktop/");
    if (!QFileInfo(desktop).isDir()) return 0;
    // The closing "/" keeps "/store2/a.dcm" from matching "/store".
    const QString store = QDir::cleanPath(storePath) + QLatin1Char('/');
    int copied = 0;
    for (const QString& file : files) {
        const QString clean = QDir::cleanPath(file);
        // Only the store's own folder names are reused, so no path leads outside Desktop.
        if (!clean.startsWith(store)) continue;
        const QString relative = clean.mid(store.size());
        const QString folder = desktop + QFileInfo(relative).path();
        if (!QDir().mkpath(folder)) continue;
        if (copyFilePreserving(QFile::encodeName(clean).toStdString(),
                               QFile::encodeName(folder + QLatin1Char('/') + QFileInfo(clean).fileName()).toStdString()))
            ++copied;
    }
    return copied;
}

}  // namespace qv
