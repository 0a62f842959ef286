#pragma once
// The staging folder (the top level of the store folder) is where every image enters the
// store. One pass files each complete staged "*.dcm" into <patient>/<date>/<series>/,
// indexes it and only then removes the staged file; a file that is not a usable DICOM
// object, or that cannot be stored, goes to the rejected folder after a wait, never deleted,
// since it may be the only copy.
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/DicomData.h"
#include "common/DicomReader.h"
#include "manager/store/FileReadiness.h"

namespace qv {

class ImageIndex;

// Folder names of the store tree, from the header's texts as the reader decodes them (UTF-8):
// letters and digits of any script are kept, everything else becomes "_", so that a folder
// name never holds "/", "." or a control character; the date keeps its digits only.
QString cleanPatientFolder(const std::string& patientName);
QString cleanDateFolder(const std::string& studyDate);
QString cleanSeriesFolder(const std::string& serieName);

// The patient level of the store tree, and the patient's name in the index: the cleaned name;
// when that is empty, the patient ID cleaned the same way; when both are, kNoPatientFolder.
inline constexpr const char* kNoPatientFolder = "NO_NAME";
QString patientFolderName(const std::string& patientName, const std::string& patientId);

// A cleaned name as one folder of the store tree. A name longer than kMaxStoreFolderName bytes
// (in UTF-8) is cut and ends in a digest of the whole name, so that it fits any file system and
// two long names that begin alike stay apart.
inline constexpr int kMaxStoreFolderName = 96;
QString storeFolderName(const QString& cleaned);

// The folder of the run-th series of one description in a date folder: the cleaned name, and
// "<name>_<run>" from the second series on.
QString seriesRunFolder(const QString& cleanedName, int run);

// The series names as a list of one patient's series shows them, one per row (names[i] with
// files[i], one of its stored files). Rows that share a name are told apart: by their study
// date where they lie in different studies ("AX (20240301)"), and by the run where one lies in
// the folder of a later series of its description, an analysis run again ("CBV (2)"). The
// stored names stay as they are.
QStringList seriesRowNames(const QStringList& names, const QStringList& files);

// Offset of the pixel data in a Siemens file: after the last (7FE0,0010) OW tag found in its
// first 524,280 bytes, 0 when there is none; -1 when the file cannot be read.
long long siemensPixelOffset(const QString& file);

// What the sorter reads of a staged file: the header, and how much of its pixel data the
// file holds.
struct StagedHeader {
    DICOMdata header;
    bool headerOk = false;
    PixelDataExtent pixelData = PixelDataExtent::NotReached;
    QString failure;  // the reader's reason when no header was read
};
StagedHeader readStagedHeader(const QString& file);

// Why a staged file cannot be stored as it stands (perhaps only for now, while it may still
// be arriving); empty when it can. A whole DICOM object without pixel data that is no image
// (an encapsulated PDF report, a structured report) is stored like an image.
QString unusableReason(const StagedHeader& staged);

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
    // Creates again a store folder or an index file deleted while the program runs.
    void recreateMissingStore(SortPassResult& result);
    // Hidden link names left by a run that ended between linking a file and renaming it.
    static void removeLeftoverLinks(const QString& storePath, const std::stop_token& stop);
    // The file of folder that holds this SOP instance, or an empty text.
    QString storedInstance(const QString& folder, const std::string& sopUid);
    // The series folder for an image: the folder named after its description, or, when that
    // holds another series, the first "<name>_<k>" (k from 2) that is free or holds its own.
    QString seriesFolderFor(const QString& dateFolder, const QString& seriesName, const std::string& seriesUid);
    // The Series Instance UID of the images in folder, from the first of its files (those the
    // index lists there, then the others) that can be read; empty when there is none.
    const std::string& folderSeriesUid(const QString& folder);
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
    // SOP Instance UIDs of the stored files, by file name, in the series folders that this
    // pass or the last one that stored anything stored into: an image staged under a second
    // name then replaces its stored copy instead of becoming a second file and row.
    struct FolderInstances {
        std::map<QString, std::string> sopOfFile;
        bool listed = false;  // read from the folder during this pass
        bool used = false;    // used during this pass
    };
    std::map<QString, FolderInstances> instances_;
    // Series Instance UID of each series folder looked at during this pass.
    std::map<QString, std::string> folderSeries_;
    // The search of the whole store for leftover links (a fraction of a second on a large
    // store) runs beside the window from the sorter's creation; the first pass waits for its
    // end, since it also takes links of this process's id. Last, so it stops first.
    std::jthread leftoverSweep_;
};

}  // namespace qv
