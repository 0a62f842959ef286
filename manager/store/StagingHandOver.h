#pragma once
// Handing complete files to the staging folder. The sorter takes every "*.dcm" there, and
// several writers (analysis results, film pages, drops) work while it runs: a file is written
// under a hidden name the sorter ignores and only then given its ".dcm" name, and that name is
// never one that a staged file still waiting to be sorted already carries.
#include <QString>

namespace qv {

// Gives `hiddenFile`, a complete file in the staging folder, the name `preferredName` (only its
// last component is used) or, when a file of that name waits, "<stem>-<n>.dcm" with the first
// free n. Returns the final path; on failure an empty text with the reason in *error, and the
// hidden file is removed.
QString publishStaged(const QString& hiddenFile, const QString& stagingFolder, const QString& preferredName,
                      QString* error = nullptr);

// Copies `source` into the staging folder under its own file name (or a free variant, as
// above). Returns the staged path, or an empty text with the reason in *error; nothing is left
// behind in staging then.
QString stageCopy(const QString& source, const QString& stagingFolder, QString* error = nullptr);

// The same under `preferredName`. The contents are staged, never a link, and the copy is
// writable by us (media are often read-only, and the sorter opens staged files for writing).
QString stageCopyAs(const QString& source, const QString& stagingFolder, const QString& preferredName,
                    QString* error = nullptr);

// A new empty hidden file in the staging folder, for a writer that publishes it afterwards;
// empty when it cannot be made.
QString reserveStagingFile(const QString& stagingFolder, const QString& forName);

}  // namespace qv
