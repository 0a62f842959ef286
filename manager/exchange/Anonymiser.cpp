#include "manager/exchange/Anonymiser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <set>

#include "common/DicomReader.h"
#include "manager/store/SeriesOrdering.h"
#include "manager/store/StagingHandOver.h"
#include "tools/FileCopy.h"
#include "tools/ProcessLauncher.h"
#include "tools/ScratchFolder.h"

namespace qv {

namespace {

constexpr auto kDcmodifyLimit = std::chrono::minutes(2);

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The display order of a series folder: its index.ind, or its "*.dcm" files ordered by
// their headers alone (stored images are not renumbered here) and kept as index.ind.
QStringList seriesList(const QString& folder) {
    QStringList files;
    if (readIndexFile(folder, files)) return files;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name);
    std::vector<DICOMdata> headers(static_cast<size_t>(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        files << folder + names[i];
        readDicomHeader(local(files.last()), headers[static_cast<size_t>(i)]);
    }
    QStringList ordered;
    for (int32_t at : displayOrderOf(headers).order) ordered << files[at];
    writeIndexFile(folder, ordered);
    return ordered;
}

std::string instanceUid(const QString& file) {
    DICOMdata header;
    return readDicomHeader(local(file), header).headerRead() ? header.SOPUID : std::string();
}

bool rewritten(const QString& source, const QString& copy) {
    const std::string after = instanceUid(copy);
    return !after.empty() && after != instanceUid(source);
}

}  // namespace

QString anonymisedPatientName(const QString& typed) {
    QString name = typed;
    for (QChar& c : name)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return name;
}

QString anonymisedFileStem(const QString& patientName) {
    QString stem = patientName;
    for (QChar& c : stem) {
        const bool keep = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!keep) c = QLatin1Char('_');
    }
    return stem.left(64);
}

QString newAnonymousPatientId() {
    return QString::number(QRandomGenerator::global()->bounded(quint64(9999999999)));
}

QStringList anonymisationArguments(const QString& patientName, const QString& patientId, const QString& file) {
    QStringList args{QStringLiteral("-ie"), QStringLiteral("-gst"), QStringLiteral("-gse"), QStringLiteral("-gin"),
                     QStringLiteral("-nb"), QStringLiteral("-i"), QStringLiteral("(0008,0080)=Marvolt"),
                     QStringLiteral("-i"), QStringLiteral("(0010,0010)=") + patientName,
                     QStringLiteral("-i"), QStringLiteral("(0010,0020)=") + patientId};
    for (const char* tag : {"(0008,0081)", "(0008,0090)", "(0008,1040)", "(0008,1070)", "(0010,1000)", "(0020,4000)",
                            "(0032,1032)", "(0032,1033)"})
        args << QStringLiteral("-ea") << QLatin1String(tag);
    args << file;
    return args;
}

AnonymisationResult anonymiseSeries(const QStringList& selectedFiles, const QString& patientName,
                                    const QString& patientId, const QString& stagingFolder, const QString& appFolder) {
    AnonymisationResult result;
    std::set<QString> folders;
    for (const QString& file : selectedFiles) folders.insert(QFileInfo(file).absolutePath() + QLatin1Char('/'));
    if (folders.empty()) return result;

    // A folder of our own under Temp/: gdcmconv and the perfusion program use Temp/ too.
    ScratchFolder scratch(std::filesystem::path(local(appFolder)));
    if (!scratch.valid()) {
        result.failures << QStringLiteral("Unable to create a scratch folder: ") + QString::fromLocal8Bit(scratch.error().c_str());
        return result;
    }
    const QString scratchPath = QFile::decodeName(QByteArray::fromStdString(scratch.path().string())) + QLatin1Char('/');
    const QString stem = anonymisedFileStem(patientName);
    int R = 0;
    for (const QString& folder : folders) {
        for (const QString& source : seriesList(folder)) {
            const QString name = stem + QString::number(R++) + QStringLiteral(".dcm");
            const QString copy = scratchPath + name;
            std::string why;
            if (!copyFilePreserving(local(source), local(copy), &why)) {
                result.failures << QString::fromLocal8Bit(why.c_str());
                continue;
            }
            QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            ProcessOptions options;
            options.program = local(appFolder + QStringLiteral("bin/dcmodify"));
            for (const QString& arg : anonymisationArguments(patientName, patientId, copy))
                options.arguments.push_back(arg.toStdString());
            options.workingFolder = local(appFolder + QStringLiteral("bin/"));
            const RunResult run = runProcess(options, kDcmodifyLimit);
            // A copy that was not rewritten still names the patient: it must not be staged. A
            // rewritten copy carries a new instance UID.
            if (!run.ok() || !rewritten(source, copy)) {
                QFile::remove(copy);
                result.failures << (run.started ? QStringLiteral("dcmodify could not anonymise ") + source
                                                : QStringLiteral("Unable to start dcmodify: ") +
                                                      QString::fromLocal8Bit(run.error.c_str()));
                continue;
            }
            QString error;
            if (stageCopyAs(copy, stagingFolder, name, &error).isEmpty())
                result.failures << error;
            else
                ++result.staged;
            QFile::remove(copy);
        }
    }
    return result;
}

}  // namespace qv
