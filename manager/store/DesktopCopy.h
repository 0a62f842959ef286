#pragma once
// Series dragged out of the main window are copied into the user's Desktop folder under
// their store folders <patient>/<date>/<series>/.
#include <QString>
#include <QStringList>

namespace qv {

// Copies each stored file (a path under storePath) into <homeDir>Desktop/ with the folders
// it has below storePath, overwriting. Nothing happens without a Desktop folder; files
// outside the store are skipped. Returns the number of files copied.
int copySeriesToDesktop(const QStringList& files, const QString& storePath, const QString& homeDir);

}  // namespace qv
