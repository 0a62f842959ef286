/*
 * Puts image files into display order and remembers the result in a text file in their folder. The
 * two folder-level entry points first look for that saved list and return it unchanged. Without
 * one, sortdcmlistbypos reads the headers, displayOrderOf computes the order from them, and
 * renumberInstances may then write new instance numbers into the files before the list is saved.
 * rewriteIndexFiles forces this path by deleting the saved list first.
 */
#include "manager/store/SeriesOrdering.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <set>
#include <thread>

#include "common/DicomReader.h"
#include "common/IndexSort.h"
#include "common/VolumeGeometry.h"
#include "tools/ProcessLauncher.h"

namespace qv {

namespace {

// The position along the axis across the slices; 0 when the cosines match no axis.
float sliceLocation(const DICOMdata& h) {
    // The coordinates sit in elements 1 to 3 of XYZLOC; element 0 is not used here.
    const Point3D position{static_cast<float>(h.XYZLOC[1]), static_cast<float>(h.XYZLOC[2]),
                           static_cast<float>(h.XYZLOC[3])};
    return positionAcrossSlices(classifySliceOrientation(h.XYZXYZ), position);
}

}  // namespace

DisplayOrder displayOrderOf(const std::vector<DICOMdata>& headers) {
    DisplayOrder result;
    const auto n = static_cast<int64_t>(headers.size());
    // An empty list must leave here, since the code below reads the first header and the ends of
    // idx.
    if (n == 0) return result;
    int64_t largest = -99999999;
    std::vector<float> key(headers.size()), loc(headers.size());
    for (size_t i = 0; i < headers.size(); ++i) {
        largest = std::max<int64_t>(largest, headers[i].IMAGENUM);
        key[i] = static_cast<float>(headers[i].IMAGENUM);
        loc[i] = sliceLocation(headers[i]);
    }
    const bool isCoronal = classifySliceOrientation(headers[0].XYZXYZ) == SliceOrientation::Coronal;
    // Micrometre keys of positions far from the origin overflow 32 bits.
    auto micro = [](float v) { return std::llrint(v * 1000000.0f); };
    const int64_t first = micro(loc[0]);
    // The files at the first file's position are taken as one per volume, so their count is the
    // number of volumes: 60 files with 3 matches give slabs of 20.
    const auto timePoints = std::count_if(loc.begin(), loc.end(), [&](float v) { return micro(v) == first; });
    // The first file matches itself, so the divisor is at least 1. The division need not come out
    // even: 10 files with 3 matches give slabs of 3, 3, 3 and 1.
    const auto slab = std::max<int64_t>(1, std::llrint(static_cast<double>(n) / static_cast<double>(timePoints)));

    std::vector<int32_t> idx;
    // Applies when positions repeat and the numbers are too low to count the files. With 60 files
    // numbered 1 to 3 by volume, number 2 at position 12.5 gets the key 20012.5, so each volume
    // stays together and runs by position inside.
    if (timePoints > 1 && largest < n) {
        // Instance number x 10000 + position: in single precision instance numbers above a
        // few hundred would swallow the position, so the key is kept in double precision.
        std::vector<double> wide(headers.size());
        for (size_t i = 0; i < headers.size(); ++i)
            wide[i] = static_cast<double>(headers[i].IMAGENUM) * 10000.0 + static_cast<double>(loc[i]);
        idx.resize(headers.size());
        std::iota(idx.begin(), idx.end(), 0);
        std::stable_sort(idx.begin(), idx.end(), [&](int32_t a, int32_t b) { return wide[a] < wide[b]; });
    } else {
        idx = IncSortIndex(key);
    }

    // Reversing within each slab turns the slice direction but keeps the volumes in sequence: for
    // 60 files in slabs of 20, places 0-19, 20-39 and 40-59 are each turned around separately.
    // Coronal series keep their order whichever way it runs.
    if (loc[idx.front()] > loc[idx.back()] && !isCoronal) {
        for (int64_t start = 0; start < n; start += slab) {
            const int64_t end = std::min(n, start + slab);
            std::reverse(idx.begin() + start, idx.begin() + end);
        }
    }
    result.order = std::move(idx);
    // Just the largest number is compared with the count: 20 files numbered 101 to 120 keep their
    // numbers, while 60 files whose numbers end at 20 are renumbered.
    result.renumber = largest < n;
    return result;
}

QStringList renumberInstances(const QStringList& files, const QString& appFolder) {
    QStringList failed;
    const QString tool = appFolder + QStringLiteral("bin/dcmodify");
    if (!QFileInfo(tool).isExecutable()) return failed;
    // hardware_concurrency may return 0 when the count is unknown; a limit of 0 would start
    // nothing and the loop below would never end.
    const auto limit = static_cast<qsizetype>(std::max(1u, std::thread::hardware_concurrency()));
    struct Run {
        // Held by pointer so that a Run can move when the vector grows or erases while its
        // ChildProcess stays at one address.
        std::unique_ptr<ChildProcess> child;
        qsizetype file;
    };
    std::vector<Run> running;
    qsizetype next = 0;
    auto finish = [&](Run& run) {
        if (!run.child->status().ok()) failed << files[run.file];
    };
    // Goes on until no file is left to start and no child is left to collect, so the files are no
    // longer being changed when the function returns.
    while (next < files.size() || !running.empty()) {
        while (next < files.size() && static_cast<qsizetype>(running.size()) < limit) {
            ProcessOptions options;
            options.program = QFile::encodeName(tool).toStdString();
            options.workingFolder = QFile::encodeName(appFolder + QStringLiteral("bin/")).toStdString();
            // The file at list position 0 gets instance number 1. With -nb dcmodify leaves no
            // backup file in the series folder.
            options.arguments = {"-nb", "-m", "(0020,0013)=" + std::to_string(next + 1),
                                 QFile::encodeName(files[next]).toStdString()};
            // next advances only after its value went into the arguments, and before the start is
            // tried, so a failed start is recorded once and not repeated.
            Run run{std::make_unique<ChildProcess>(), next++};
            if (!run.child->start(options)) {
                failed << files[run.file];
                continue;
            }
            running.push_back(std::move(run));
        }
        bool ended = false;
        for (auto it = running.begin(); it != running.end();) {
            if (!it->child->poll()) {
                finish(*it);
                it = running.erase(it);
                ended = true;
            } else {
                ++it;
            }
        }
        // Sleeps only when no child ended in this round, so a free place is filled at once and
        // waiting does not spin.
        if (!ended && !running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return failed;
}

void sortdcmlistbypos(QStringList& files, const QString& appFolder, QStringList* failed) {
    std::vector<DICOMdata> headers(static_cast<size_t>(files.size()));
    // A failing read leaves the defaults, with which the file takes part.
    for (qsizetype i = 0; i < files.size(); ++i)
        readDicomHeader(QFile::encodeName(files[i]).toStdString(), headers[static_cast<size_t>(i)]);
    const DisplayOrder order = displayOrderOf(headers);
    QStringList ordered;
    ordered.reserve(files.size());
    for (int32_t i : order.order) ordered << files[i];
    // The list takes its new order before renumbering, because the numbers written follow list
    // positions. *failed is overwritten when renumbering takes place and left alone otherwise.
    files = ordered;
    if (order.renumber) {
        const QStringList notRenumbered = renumberInstances(files, appFolder);
        if (failed) *failed = notRenumbered;
    }
}

bool readIndexFile(const QString& folder, QStringList& files) {
    QFile file(folder + QLatin1String(kIndexFileName));
    // When the file does not open, the caller's list stays as it was. An existing but empty file
    // counts as read and gives an empty list.
    if (!file.open(QIODevice::ReadOnly)) return false;
    files.clear();
    for (const QByteArray& line : file.readAll().split('\n')) {
        QByteArray text = line;
        if (text.endsWith('\r')) text.chop(1);
        // The break after the last name leaves an empty piece in the split, which is dropped here.
        if (!text.isEmpty()) files << QFile::decodeName(text);
    }
    return true;
}

bool writeIndexFile(const QString& folder, const QStringList& files) {
    QSaveFile file(folder + QLatin1String(kIndexFileName));
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray content;
    for (const QString& f : files) content += QFile::encodeName(f) + '\n';
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QStringList folderFilesInDisplayOrder(const QString& folder, const QString& appFolder, QStringList* renumberFailures) {
    QStringList ordered;
    // The saved list is not compared with the folder's contents, so code that adds an image must
    // remove index.ind, as StagingSorter::storeCopy does.
    if (readIndexFile(folder, ordered)) return ordered;
    const QDir dir(folder, QStringLiteral("*.dcm"), QDir::Name, QDir::Files | QDir::CaseSensitive);
    for (const QString& name : dir.entryList()) ordered << folder + name;
    sortdcmlistbypos(ordered, appFolder, renumberFailures);
    // A failed write does not spoil the result: the order is still returned, and the next call
    // computes it again.
    writeIndexFile(folder, ordered);
    return ordered;
}

QStringList rewriteIndexFiles(const QStringList& storedFiles, const QString& appFolder, QStringList* renumberFailures) {
    std::set<QString> folders;
    // The set reduces the files to their folders: 300 files in two folders cause two rebuilds.
    for (const QString& file : storedFiles) folders.insert(QFileInfo(file).absolutePath() + QLatin1Char('/'));
    QStringList unwritten;
    for (const QString& folder : folders) {
        // Must come first: with the old list in place, folderFilesInDisplayOrder would return it
        // and sort nothing.
        QFile::remove(folder + QLatin1String(kIndexFileName));
        QStringList failed;
        folderFilesInDisplayOrder(folder, appFolder, &failed);
        if (renumberFailures) *renumberFailures << failed;
        // The call above does not report a failed write, so the file's absence afterwards is the
        // sign of it.
        if (!QFileInfo::exists(folder + QLatin1String(kIndexFileName))) unwritten << folder;
    }
    return unwritten;
}

QStringList seriesFilesInDisplayOrder(QStringList selected, const QString& appFolder, QStringList* renumberFailures) {
    if (selected.isEmpty()) return selected;
    const QString folder = QFileInfo(selected.first()).absolutePath() + QLatin1Char('/');
    QStringList ordered;
    if (readIndexFile(folder, ordered)) return ordered;
    // Unlike folderFilesInDisplayOrder, this orders just the selected files, and drops those lying
    // in another folder than the first.
    for (const QString& f : selected)
        if (QFileInfo(f).absolutePath() + QLatin1Char('/') == folder) ordered << f;
    sortdcmlistbypos(ordered, appFolder, renumberFailures);
    writeIndexFile(folder, ordered);
    return ordered;
}

}  // namespace qv
