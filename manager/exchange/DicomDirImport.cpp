/*
 * Turns a DICOMDIR into a list of image files on disk, previews files as a tree and copies them
 * for staging. listDicomDirFiles passes each referenced ID to resolveReferencedFile, which
 * descends one component at a time and lets entryMatching pick the name really present. The tree
 * and staging functions take plain path lists and depend on no earlier call. Unresolved IDs and
 * failed copies are collected in the results, so one bad entry does not stop the rest.
 */
#include "manager/exchange/DicomDirImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTreeWidget>

#include "common/DicomReader.h"
#include "common/DicomDirReader.h"
#include "manager/store/StagingHandOver.h"

namespace qv {

namespace {

// An ISO 9660 name as some mounts show it: "IM000000.;1" for IM000000.
QString withoutVersion(QString name) {
    static const QRegularExpression version(QStringLiteral(";\\d+$"));
    // The version has to go first: the dot of "IM000000.;1" is at the end only once ";1" is
    // removed.
    name.remove(version);
    while (name.endsWith(QLatin1Char('.'))) name.chop(1);
    return name;
}

// Tries the exact name, then one differing in case, then one that also carries a version, so a
// looser match never wins over a closer one. The folder must end with a slash, since the component
// is appended directly.
QString entryMatching(const QString& folder, const QString& component) {
    if (QFileInfo::exists(folder + component)) return component;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                       QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(component, Qt::CaseInsensitive) == 0) return entry;
    for (const QString& entry : entries)
        if (withoutVersion(entry).compare(component, Qt::CaseInsensitive) == 0) return entry;
    return {};
}

}  // namespace

QString resolveReferencedFile(const QString& mediaFolder, const std::string& fileId) {
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    const QStringList components =
        QString::fromLatin1(fileId.data(), qsizetype(fileId.size())).split(separators, Qt::SkipEmptyParts);
    if (components.isEmpty()) return {};
    QString path = QDir(mediaFolder).absolutePath() + QLatin1Char('/');
    for (const QString& raw : components) {
        const QString component = raw.trimmed();
        // One refused component rejects the whole ID: ".." would climb out of the medium's folder.
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String("..")) return {};
        const QString entry = entryMatching(path, component);
        if (entry.isEmpty()) return {};
        path += entry + QLatin1Char('/');
    }
    path.chop(1);
    // A link on the medium must not reach past it.
    const QString real = QFileInfo(path).canonicalFilePath();
    // The trailing slash keeps a real path in "/media/cd2" from passing as one below "/media/cd".
    const QString base = QFileInfo(mediaFolder).canonicalFilePath() + QLatin1Char('/');
    if (real.isEmpty() || !real.startsWith(base) || !QFileInfo(real).isFile()) return {};
    return path;
}

MediaFiles listDicomDirFiles(const QString& dicomdirPath) {
    MediaFiles media;
    const DicomDirListing listing = readDicomDir(QFile::encodeName(dicomdirPath).toStdString());
    // An error does not end the function: IDs that the listing still holds are resolved as usual.
    if (!listing.read) media.error = QString::fromLocal8Bit(listing.error.c_str());
    const QString folder = QFileInfo(dicomdirPath).absolutePath();
    for (const std::string& id : listing.imageFileIds) {
        const QString file = resolveReferencedFile(folder, id);
        if (file.isEmpty())
            media.missing << QString::fromLatin1(id.c_str());
        else if (!media.files.contains(file))
            media.files << file;
    }
    return media;
}

void ddirtreeview(QTreeWidget* tree, const QStringList& files) {
    // One sample per folder: the last listed file of each, in folder order.
    QMap<QString, QString> samples;
    for (const QString& file : files) samples[QFileInfo(file).absolutePath()] = file;
    QStringList sampleFiles = samples.values();
    sampleFiles.sort();

    tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("DICOMDIR Structure:")}));
    QTreeWidgetItem* patient = nullptr;
    QString lastName;
    for (const QString& sample : sampleFiles) {
        DICOMdata header;
        readDicomHeader(QFile::encodeName(sample).toStdString(), header);
        const QString name = QString::fromStdString(header.PATIENTNAME).trimmed();
        if (name.isEmpty() || name == QLatin1String("NO NAME")) continue;
        // Only the previous named sample is compared, so samples share a patient node when they
        // follow each other in path order.
        if (!patient || name != lastName) {
            patient = new QTreeWidgetItem(QStringList{name});
            tree->addTopLevelItem(patient);
            lastName = name;
        }
        patient->addChild(new QTreeWidgetItem(
            QStringList{QString::number(header.SERIESNUM) + QStringLiteral(" : ") + QString::fromStdString(header.SERIENAME).trimmed()}));
    }
}

QString stagedNameFor(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    // Only the last dot counts: "a.b.ima" gives "a.b.dcm". A dot at position 0 starts a name, not
    // an extension, so ".scan" becomes ".scan.dcm".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot > 0 ? name.left(dot) : name) + QStringLiteral(".dcm");
}

StagingResult stageFiles(const QStringList& files, const QString& stagingFolder) {
    StagingResult result;
    for (const QString& file : files) {
        QString error;
        const QString staged = stageCopyAs(file, stagingFolder, stagedNameFor(file), &error);
        if (staged.isEmpty())
            result.failures << error;
        else
            result.staged << staged;
    }
    return result;
}

}  // namespace qv
