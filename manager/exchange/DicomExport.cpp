/*
 * Copies stored images to a target folder, either under their store layout or under numbered
 * folders with a DICOMDIR written on top. Both exports work out a relative path for each file and
 * hand it to copyInto, which creates the folders and records success or failure in the shared
 * ExportResult. A failed copy does not stop the loop. MakeDDir has to run after the copying,
 * because dcmmkdir indexes the files it finds in the target.
 */
#include "manager/exchange/DicomExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "manager/store/StoreMaintenance.h"
#include "tools/FileCopy.h"
#include "tools/ProcessLauncher.h"

namespace qv {

namespace {

constexpr auto kDicomDirLimit = std::chrono::minutes(30);

QString withSlash(const QString& folder) { return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'); }

// Patient, date and series folder names of a stored file: the three folders above it.
struct StoreFolderNames {
    QString patient, date, series;
};

// Works from the path alone, going upwards: "/store/P/D/S/1.dcm" gives series "S", then date "D",
// then patient "P".
StoreFolderNames foldersOf(const QString& file) {
    QDir dir = QFileInfo(file).absoluteDir();
    StoreFolderNames names;
    names.series = dir.dirName();
    dir.cdUp();
    names.date = dir.dirName();
    dir.cdUp();
    names.patient = dir.dirName();
    return names;
}

bool copyInto(const QString& file, const QString& destination, ExportResult& result) {
    if (!QDir().mkpath(QFileInfo(destination).absolutePath())) {
        result.failures << QStringLiteral("Unable to create ") + QFileInfo(destination).absolutePath();
        return false;
    }
    std::string why;
    if (!copyFilePreserving(QFile::encodeName(file).toStdString(), QFile::encodeName(destination).toStdString(), &why)) {
        result.failures << QString::fromLocal8Bit(why.c_str());
        return false;
    }
    ++result.copied;
    return true;
}

}  // namespace

ExportResult exportRegular(const QStringList& files, const QString& storePath, const QString& target) {
    ExportResult result;
    const QString base = withSlash(target);
    const QDir store(storePath);
    for (const QString& file : files) {
        QString relative;
        if (isInsideFolder(file, storePath)) {
            relative = store.relativeFilePath(file);
        } else {
            // A file outside the store has no path relative to it, so its three parent folders
            // rebuild the same kind of layout.
            const StoreFolderNames names = foldersOf(file);
            relative = names.patient + QLatin1Char('/') + names.date + QLatin1Char('/') + names.series + QLatin1Char('/') +
                       QFileInfo(file).fileName();
        }
        copyInto(file, base + relative, result);
    }
    return result;
}

// Numbers stand in for the folder names because DICOM file IDs allow only short components from a
// small character set. The counters step when a folder name differs from the previous file's, so
// the list must come grouped by patient and series. The series number runs on across patients:
// files from A/S1, A/S2 and B/S3 become 0/0/0, 0/1/1 and 1/2/2. The last part is the list index,
// which keeps equal source names apart.
ExportResult exportWithDicomDir(const QStringList& files, const QString& storePath, const QString& target,
                                const QString& appFolder) {
    Q_UNUSED(storePath);
    ExportResult result;
    const QString base = withSlash(target);
    int patient = 0, series = 0;
    QString lastPatient, lastSeries;
    for (qsizetype k = 0; k < files.size(); ++k) {
        const StoreFolderNames names = foldersOf(files[k]);
        if (k > 0 && names.patient != lastPatient) ++patient;
        if (k > 0 && names.series != lastSeries) ++series;
        lastPatient = names.patient;
        lastSeries = names.series;
        copyInto(files[k], base + QStringLiteral("%1/%2/%3").arg(patient).arg(series).arg(k), result);
    }
    if (const QString why = MakeDDir(base, appFolder); !why.isEmpty()) result.failures << why;
    return result;
}

// Returns an empty text on success, otherwise the reason. appFolder must end with a slash, since
// "bin/dcmmkdir" is appended directly. The search has to be recursive (+r) because the numbered
// images lie two folders down.
QString MakeDDir(const QString& folder, const QString& appFolder) {
    const QString base = withSlash(folder);
    const QString dicomdir = base + QStringLiteral("DICOMDIR");
    ProcessOptions options;
    options.program = QFile::encodeName(appFolder + QStringLiteral("bin/dcmmkdir")).toStdString();
    // +I invents the record attributes that images without study time or ID lack, and -Nxc
    // takes images kept in implicit VR as received: without them such an export fails.
    options.arguments = {"+r", "+Ipi", "+I", "-Nxc", "-nb", "+id", QFile::encodeName(base).toStdString(), "+D",
                         QFile::encodeName(dicomdir).toStdString()};
    options.workingFolder = QFile::encodeName(base).toStdString();
    const RunResult run = runProcess(options, kDicomDirLimit);
    if (!run.started) return QStringLiteral("Unable to start dcmmkdir: ") + QString::fromLocal8Bit(run.error.c_str());
    if (!run.ok()) return QStringLiteral("dcmmkdir failed: the DICOMDIR was not written");
    // A run that ends well is not taken as proof: the file itself must exist.
    if (!QFileInfo(dicomdir).isFile()) return QStringLiteral("dcmmkdir wrote no DICOMDIR");
    return {};
}

}  // namespace qv
