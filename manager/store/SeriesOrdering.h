#pragma once
// Display order of a series' image files: by instance number, with a combined key for
// series of several volumes, reversed slab by slab where that order runs against the slice
// positions. The order is kept in the series folder's index.ind, computed once and then
// trusted; image files whose instance numbers do not cover the series are renumbered.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "common/DicomData.h"

namespace qv {

struct DisplayOrder {
    std::vector<int32_t> order;  // positions of the headers in display order
    bool renumber = false;       // the instance numbers do not cover the files
};

// The ordering from the files' headers alone (a header that could not be read holds the
// defaults).
DisplayOrder displayOrderOf(const std::vector<DICOMdata>& headers);

// Renumbers the files 1..n in list order with <app>bin/dcmodify, at most as many at once as
// there are processors, and waits for all of them. Returns the files whose run failed;
// a missing dcmodify is not reported (the next ordering renumbers again).
QStringList renumberInstances(const QStringList& files, const QString& appFolder);

// Reorders the list in place into display order, reading each file's header, and renumbers
// the files when their instance numbers do not cover them. failed receives the files that
// could not be renumbered.
void sortdcmlistbypos(QStringList& files, const QString& appFolder, QStringList* failed = nullptr);

inline constexpr const char* kIndexFileName = "index.ind";

// The lines of <folder>index.ind; nullopt-like empty result with ok false when missing.
bool readIndexFile(const QString& folder, QStringList& files);
// Writes <folder>index.ind whole, replacing it only once complete.
bool writeIndexFile(const QString& folder, const QStringList& files);

// A series folder's image files in display order: the lines of its index.ind as they stand,
// or else its "*.dcm" files, by name, put in display order and saved as index.ind. folder ends
// with "/".
QStringList folderFilesInDisplayOrder(const QString& folder, const QString& appFolder,
                                      QStringList* renumberFailures = nullptr);

// Writes the index.ind of every series folder of the store tree anew from the files the
// folder holds now. Returns the folders whose index.ind could not be written.
QStringList rewriteIndexFiles(const QStringList& storedFiles, const QString& appFolder,
                              QStringList* renumberFailures = nullptr);

// The series selection's file list: the folder of the first file decides; its index.ind is
// read when present, otherwise the files of that folder are ordered and index.ind written.
QStringList seriesFilesInDisplayOrder(QStringList selected, const QString& appFolder,
                                      QStringList* renumberFailures = nullptr);

}  // namespace qv
