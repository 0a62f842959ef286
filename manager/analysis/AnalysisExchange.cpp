/*
 * Moves files through the shared folders around an analysis run. exchangeFoldersOf derives the
 * paths on which the other functions work. Emptying has to come before the series is copied in,
 * because it clears the input folder too. After the run, the PDF conversion still needs that
 * input, whose first DICOM file is its template, and it has to precede batchimportdcm so that the
 * document it writes is staged with the results.
 */
#include "manager/analysis/AnalysisExchange.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <thread>

#include "common/DicomData.h"
#include "common/DicomReader.h"
#include "manager/store/FileReadiness.h"
#include "manager/store/StagingHandOver.h"
#include "manager/store/StoreFolders.h"
#include "tools/FileCopy.h"
#include "tools/ProcessLauncher.h"

namespace qv {

namespace {

// pdf2dcm and dcmodify finish in well under a second; a tool that hangs must not hold the
// analysis thread for ever.
constexpr std::chrono::minutes kToolLimit{2};

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// What the old file mask "*.*" matched: any name with a dot that is not a folder.
void deleteDottedFiles(const QString& folder) {
    // Names such as "report.pdf" and ".lock" go, while "README" stays, and sub-folders are not
    // entered.
    const QDir dir(folder);
    if (!dir.exists()) return;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.fileName().contains(QLatin1Char('.'))) QFile::remove(entry.absoluteFilePath());
}

// rmdir refuses a folder that still holds something, and that refusal is the emptiness test: a
// file without a dot is enough to keep its folder.
void removeIfEmpty(const QString& folder) { QDir().rmdir(folder); }

// The first entry of the folder whose name ends in `suffix`, in name order, if it is a file.
QString firstFileEnding(const QString& folder, const QString& suffix) {
    // Without QDir::CaseSensitive the filter ignores case, so "A.PDF" matches ".pdf" as well.
    // Folders are listed too, so a folder that sorts first gives an empty result even if a
    // matching file follows it.
    const QFileInfoList entries = QDir(folder).entryInfoList({QStringLiteral("*") + suffix},
                                                             QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                                             QDir::Name);
    if (entries.isEmpty() || !entries.first().isFile()) return {};
    return entries.first().absoluteFilePath();
}

}  // namespace

ExchangeFolders exchangeFoldersOf(const QString& storePath, const QString& appFolder) {
    ExchangeFolders f;
    // Trailing slashes must go before the parent is taken: "/data/dcmshare/dcmdata/" becomes
    // "/data/dcmshare/dcmdata", whose path() is "/data/dcmshare". With the slash left on, path()
    // would give the store folder itself. A lone "/" is kept.
    QString store = storePath;
    while (store.size() > 1 && store.endsWith(QLatin1Char('/'))) store.chop(1);
    f.dcmshare = withTrailingSlash(QFileInfo(store).path());
    f.staging = withTrailingSlash(storePath);
    f.appFolder = withTrailingSlash(appFolder);
    return f;
}

void EmptydcmshareDir(const ExchangeFolders& folders) {
    const QString reports = folders.output() + QStringLiteral("dicom-series-reports/");
    if (QDir(reports).exists()) {
        deleteDottedFiles(reports);
        // The inner folder goes first, since its parent can only be removed once it is empty.
        removeIfEmpty(reports + QStringLiteral("temp"));
        removeIfEmpty(reports);
    }
    // The input folder and dicom-series-out/ are emptied but not removed; CopyFileToDcmIn copies
    // nothing when the input folder is missing.
    deleteDottedFiles(folders.input());
    deleteDottedFiles(folders.output() + QStringLiteral("dicom-series-out/"));
    for (int n = 2; n <= 8; ++n) {
        const QString out = folders.output() + QStringLiteral("dicom-series%1-out/").arg(n);
        if (!QDir(out).exists()) continue;
        deleteDottedFiles(out);
        removeIfEmpty(out + QStringLiteral("Temp"));
        removeIfEmpty(out);
    }
    // A PDF left here from an earlier run could be taken as the first report by the next
    // conversion.
    deleteDottedFiles(folders.output());
}

QStringList analysisOutputFiles(const ExchangeFolders& folders) {
    // The empty entry stands for the output folder itself, which is therefore listed first.
    QStringList subFolders{QString(), QStringLiteral("dicom-series-out/"), QStringLiteral("dicom-series-reports/")};
    for (int n = 2; n <= 8; ++n) subFolders << QStringLiteral("dicom-series%1-out/").arg(n);
    QStringList files;
    for (const QString& sub : subFolders) {
        const QDir dir(folders.output() + sub);
        for (const QString& name :
             dir.entryList({QStringLiteral("*.dcm")}, QDir::Files | QDir::Hidden | QDir::CaseSensitive, QDir::Name))
            files << dir.filePath(name);
    }
    return files;
}

QStringList CopyFileToDcmIn(const ExchangeFolders& folders, const QString& seriesFolder) {
    QStringList failed;
    // A missing input folder yields an empty list, so an empty result tells only that no copy was
    // tried and failed.
    if (!QDir(folders.input()).exists()) return failed;
    const QFileInfoList files = QDir(seriesFolder).entryInfoList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        if (!copyFilePreserving(local(file.absoluteFilePath()), local(folders.input() + file.fileName())))
            failed << file.absoluteFilePath();
    }
    return failed;
}

QStringList convertpdf2dcm(const ExchangeFolders& folders) {
    QStringList messages;
    const QString report = firstFileEnding(folders.output(), QStringLiteral(".pdf"));
    const QString templ = firstFileEnding(folders.input(), QStringLiteral(".dcm"));
    // Having no report or no template is a normal outcome and gives no message.
    if (report.isEmpty() || templ.isEmpty()) return messages;
    const QFileInfo info(report);
    // Only the last extension is dropped: "scan.v2.pdf" has the title "scan.v2" and becomes
    // "scan.v2.dcm".
    const QString title = info.completeBaseName();
    const QString converted = info.absolutePath() + QLatin1Char('/') + title + QStringLiteral(".dcm");
    const QString bin = folders.appFolder + QStringLiteral("bin/");

    ProcessOptions pdf2dcm;
    pdf2dcm.program = local(bin + QStringLiteral("pdf2dcm"));
    pdf2dcm.arguments = {"+t", title.toStdString(), "+st", local(templ), local(report), local(converted)};
    const RunResult made = runProcess(pdf2dcm, kToolLimit);
    // A successful exit is not enough; the document must also exist before it can be edited.
    if (!made.ok() || !QFileInfo(converted).isFile()) {
        messages << QStringLiteral("Unable to convert the report ") + report +
                        (made.error.empty() ? QString() : QStringLiteral(": ") + QString::fromStdString(made.error));
        return messages;
    }

    DICOMdata header;
    readDicomHeader(local(templ), header);  // a failed read leaves the defaults

    const std::string name = title.toStdString();
    // With "-i" dcmodify inserts the element or overwrites it, while "-m" changes only an element
    // that is already there. "-nb" keeps it from leaving a backup file in the output folder.
    const std::vector<std::vector<std::string>> edits = {
        {"-nb", "-i", "(0008,0020)=" + header.STUDYDATE},
        {"-nb", "-m", "(0008,0070)=Marvolt"},
        {"-nb", "-i", "(0008,103e)=" + name},
        {"-nb", "-i", "(0018,1030)=" + name},
    };
    // Each edit is a run of its own, so one that fails adds its message and the others are still
    // applied.
    for (const auto& edit : edits) {
        ProcessOptions dcmodify;
        dcmodify.program = local(bin + QStringLiteral("dcmodify"));
        dcmodify.arguments = edit;
        dcmodify.arguments.push_back(local(converted));
        dcmodify.workingFolder = local(bin);
        const RunResult run = runProcess(dcmodify, kToolLimit);
        // "-m" on an element the document lacks ends with a failure by design.
        if (!run.started || run.timedOut || (!run.ok() && edit[1] != "-m"))
            messages << QStringLiteral("Unable to edit the report ") + converted +
                            (run.error.empty() ? QString() : QStringLiteral(": ") + QString::fromStdString(run.error));
    }
    return messages;
}

// Collects the paths first and then waits for and stages them one by one, so files that appear
// after the walk are not part of this import. On cancellation the result holds what was staged up
// to then.
ImportResult batchimportdcm(const ExchangeFolders& folders, std::chrono::milliseconds readyLimit,
                            const std::atomic<bool>* cancelled) {
    ImportResult result;
    QStringList found;
    QDirIterator it(folders.output(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".dcm"))) found << path;
    }
    // The iterator promises no order; sorting makes the staging order follow the full path.
    found.sort();
    FileReadiness readiness;
    for (const QString& file : found) {
        if (cancelled && cancelled->load()) break;
        // A file that has vanished since the walk is skipped without a message.
        if (!QFileInfo::exists(file)) continue;
        bool ready = false;
        // The limit applies to each file, not to the whole import: with a limit of 30 s, three
        // files that never settle take about 90 s.
        const auto deadline = std::chrono::steady_clock::now() + readyLimit;
        while (!(cancelled && cancelled->load())) {
            if (readiness.isSettled(file)) {
                ready = true;
                break;
            }
            if (!QFileInfo::exists(file) || std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!ready) {
            // Only a file that is still there and ran out of time is reported; one that vanished
            // or was cut short by cancellation is not.
            if (QFileInfo::exists(file) && !(cancelled && cancelled->load()))
                result.messages << QStringLiteral("Result not ready, left in place: ") + file;
            continue;
        }
        QString error;
        // An empty path means that staging failed, and the error text then becomes this file's
        // message.
        const QString staged = stageCopy(file, folders.staging, &error);
        if (staged.isEmpty())
            result.messages << error;
        else
            result.staged << staged;
    }
    return result;
}

}  // namespace qv
