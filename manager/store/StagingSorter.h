#pragma once
// The staging folder (the top level of the store folder) is where every image enters the
// store. One pass files each complete staged "*.dcm" into <patient>/<date>/<series>/,
// indexes it and only then removes the staged file; a file that is not a usable DICOM
// image is moved to the rejected folder, never deleted, since it may be the only copy.
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/DicomData.h"
#include "manager/store/FileReadiness.h"

namespace qv {

class ImageIndex;

// Folder names of the store tree, from header texts (bytes, not letters).
QString cleanPatientFolder(const std::string& patientName);
QString cleanDateFolder(const std::string& studyDate);
QString cleanSeriesFolder(const std::string& serieName);

// Offset of the pixel data in a Siemens file: after the last (7FE0,0010) OW tag found in its
// first 524,280 bytes, 0 when there is none; -1 when the file cannot be read.
long long siemensPixelOffset(const QString& file);

struct SortPassResult {
    int stored = 0;     // staged files filed and removed
    int rejected = 0;   // moved to the rejected folder
    int waiting = 0;    // left staged for a later pass (incomplete, or a failure)
    QStringList notes;  // one line per file left or rejected, for the process console
    QString error;      // a failure that ended the pass early
};

class StagingSorter {
public:
    // storePath and appFolder end with "/". audit writes an entry of the audit log.
    StagingSorter(QString storePath, QString appFolder, ImageIndex& index,
                  std::function<void(const QString&)> audit = {});

    // A staged file is taken only once it is this old and unchanged since the last look.
    void setMinimumAge(std::chrono::milliseconds age) { minimumAge_ = age; }
    // A staged file that stays unusable this long goes to the rejected folder.
    void setRejectAfter(std::chrono::milliseconds age) { rejectAfter_ = age; }

    QString rejectedFolder() const;

    // One pass over the files staged now; a call while a pass runs does nothing.
    SortPassResult dcmfilesort();

private:
    struct Pending;
    enum class Outcome { Stored, Waiting, Rejected, Fatal };
    Outcome sortOne(const QString& staged, SortPassResult& result, std::vector<Pending>& pending);
    bool storeCopy(const QString& source, const QString& seriesFolder, const std::string& sopUid, QString& stored,
                   QString& error);
    bool splitSiemens(const QString& staged, const DICOMdata& header, const QString& patient,
                      const QString& seriesFolder, int& pieces, QString& error);
    bool rowFor(DICOMdata header, const QString& stored, QString& error);
    Outcome reject(const QString& staged, const QString& reason, SortPassResult& result);

    QString storePath_;
    QString appFolder_;
    ImageIndex& index_;
    std::function<void(const QString&)> audit_;
    FileReadiness readiness_;
    std::chrono::milliseconds minimumAge_{3000};
    std::chrono::milliseconds rejectAfter_{std::chrono::minutes(2)};
    bool running_ = false;
};

}  // namespace qv
