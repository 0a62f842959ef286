#pragma once
// The dcmshare exchange around one analysis run: the input folder receives the selected
// series, the output folders receive the module's results, and after the run the first PDF
// report becomes a DICOM document and every DICOM result is handed to the staging folder.
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>

namespace qv {

struct ExchangeFolders {
    QString dcmshare;       // with a trailing "/"
    QString staging;        // the store folder dcmshare/dcmdata/, whose top level is staging
    QString appFolder;      // with a trailing "/"; pdf2dcm and dcmodify are taken from its bin/
    QString input() const { return dcmshare + QStringLiteral("input/dicom-series-in/"); }
    QString output() const { return dcmshare + QStringLiteral("output/"); }
};

// The exchange folders of a store folder (its parent is dcmshare).
ExchangeFolders exchangeFoldersOf(const QString& storePath, const QString& appFolder);

// Deletes the files (names with a dot) of the exchange folders and removes the module's
// extra output folders when they are then empty; missing folders are skipped, failures
// ignored. Sub-folders are never emptied.
void EmptydcmshareDir(const ExchangeFolders& folders);

// Copies every "*.dcm" file of the series folder into the input folder, replacing files of
// the same name. Returns the files that could not be copied.
QStringList CopyFileToDcmIn(const ExchangeFolders& folders, const QString& seriesFolder);

// Converts the first PDF report directly in the output folder into a DICOM document beside
// it, with patient and study from the first file of the input folder. Returns console lines
// for what failed; nothing when there is no report or no template.
QStringList convertpdf2dcm(const ExchangeFolders& folders);

struct ImportResult {
    QStringList staged;    // paths in the staging folder
    QStringList messages;  // one line per result that was not staged
};

// The "*.dcm" files directly in the output folders, folder by folder: output/, then
// dicom-series-out/, dicom-series-reports/ and dicom-series2-out/ to dicom-series8-out/;
// by name within a folder. Missing folders are skipped.
QStringList analysisOutputFiles(const ExchangeFolders& folders);

// Stages every "*.dcm" file found below the output folder, each once and once it is ready
// (polled every 100 ms for at most readyLimit). Stops early when `cancelled` becomes true.
ImportResult batchimportdcm(const ExchangeFolders& folders, std::chrono::milliseconds readyLimit,
                            const std::atomic<bool>* cancelled = nullptr);

}  // namespace qv
