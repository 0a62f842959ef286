#pragma once
// Anonymised copies of stored series: every image of each series is copied into a private
// scratch folder, listed by dcmdump, rewritten there by dcmodify (new patient name and ID, new
// UIDs, the confidentiality profile applied to everything else) and staged for the sorter. The
// stored images are never changed; a copy that dcmodify did not rewrite is never staged.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace qv {

// The typed name as the DICOM value: letters a to z in upper case, the rest as typed.
QString anonymisedPatientName(const QString& typed);

// The name as part of a file name: letters, digits, "_" and "-" kept, the rest "_".
QString anonymisedFileStem(const QString& patientName);

// A new patient ID: the decimal text of a random integer from 0 to 9,999,999,998.
QString newAnonymousPatientId();

// The new identifiers of one copy.
struct AnonymousIdentity {
    QString patientName;
    QString patientId;
    std::string studyUid;
    std::string seriesUid;
    std::string frameOfReferenceUid;  // empty: the image has none, and none is added
    std::string sopInstanceUid;
};

// The dcmodify arguments that rewrite one copy: its new identity, then the given edits of the
// rest of it.
std::vector<std::string> anonymisationArguments(const AnonymousIdentity& identity,
                                                const std::vector<std::string>& otherEdits, const QString& file);

struct AnonymisationResult {
    int staged = 0;
    QStringList failures;  // one line per image not staged or step that failed
};

// Anonymises every image of each series that holds one of the selected files, series by
// series in folder order, in each series' display order (its index.ind, written when
// missing). Copies are staged as <stem><R>.dcm with R running over all series; images that
// shared a study, series or frame of reference share its new UID.
AnonymisationResult anonymiseSeries(const QStringList& selectedFiles, const QString& patientName,
                                    const QString& patientId, const QString& stagingFolder, const QString& appFolder);

}  // namespace qv
