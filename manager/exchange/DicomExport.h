#pragma once
// Export of stored images into a folder chosen by the user: either in the store's own
// <patient>/<date>/<series>/ layout ("Regular"), or renumbered <P>/<S>/<K> with a DICOMDIR
// written by dcmmkdir. Success is reported only when every copy and the DICOMDIR were
// written; otherwise the result says what failed.
#include <QString>
#include <QStringList>

namespace qv {

struct ExportResult {
    int copied = 0;
    QStringList failures;  // one line per file or step that failed
    bool ok() const { return failures.isEmpty(); }
};

// Copies each stored file to target/<its folders below the store>/<its name>, replacing a
// file of that name. A file outside the store keeps its three parent folders' names.
ExportResult exportRegular(const QStringList& files, const QString& storePath, const QString& target);

// Copies the files in list order to target/P/S/K (patient, series and file numbers from 0,
// P and S growing when the patient or series folder changes), then writes target/DICOMDIR.
ExportResult exportWithDicomDir(const QStringList& files, const QString& storePath, const QString& target,
                                const QString& appFolder);

// Runs <app>bin/dcmmkdir over the folder tree; an empty text on success, else why not.
QString MakeDDir(const QString& folder, const QString& appFolder);

}  // namespace qv
