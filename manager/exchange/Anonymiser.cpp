#include "manager/exchange/Anonymiser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <optional>
#include <set>

#include "common/DicomCharacterSet.h"
#include "common/DicomReader.h"
#include "manager/exchange/DatasetListing.h"
#include "manager/exchange/Deidentification.h"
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

// The header of a file; empty UIDs when it cannot be read.
DICOMdata headerOf(const QString& file) {
    DICOMdata header;
    if (!readDicomHeader(local(file), header).headerRead()) CLEAR_DICOM_DATA(header);
    return header;
}

bool isAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The name as a copy holds it once written as UTF-8 and read back.
QString nameAsRead(const QString& typed) {
    return QString::fromStdString(decodeDicomText(typed.toStdString(), SpecificCharacterSet("ISO_IR 192"),
                                                  DicomTextKind::PersonName));
}

// A rewritten copy carries a new instance UID and the identity it was given: the typed name as
// the reader decodes the copy, in UTF-8 (ISO_IR 192) when it is not all ASCII.
bool rewritten(const DICOMdata& source, const QString& copy, const AnonymousIdentity& identity) {
    const DICOMdata after = headerOf(copy);
    return !after.SOPUID.empty() && after.SOPUID != source.SOPUID &&
           withoutPadding(after.STUDYTAG) == identity.studyUid && withoutPadding(after.SERIETAG) == identity.seriesUid &&
           QString::fromStdString(after.PATIENTNAME).trimmed() == nameAsRead(identity.patientName).trimmed() &&
           (isAscii(identity.patientName) || SpecificCharacterSet(after.characterSet).isUtf8());
}

// A name beyond ASCII is written as UTF-8, so the copy's texts go to UTF-8 (ISO_IR 192) first,
// through dcmconv: (0008,0005) then names what every value holds. A file without (0008,0005)
// is declared Latin-1 before, as its texts were read. An ASCII name leaves the character set
// as it is. Empty on success, else why not.
QString textsToUtf8ForName(const QString& copy, const DICOMdata& original, const QString& name,
                           const QString& appFolder) {
    if (isAscii(name) || SpecificCharacterSet(original.characterSet).isUtf8()) return {};
    const std::string bin = local(appFolder + QStringLiteral("bin/"));
    auto run = [&](const char* tool, std::vector<std::string> arguments) -> QString {
        ProcessOptions options;
        options.program = bin + tool;
        options.arguments = std::move(arguments);
        options.workingFolder = bin;
        const RunResult result = runProcess(options, kDcmodifyLimit);
        if (!result.started)
            return QStringLiteral("Unable to start %1: %2").arg(QLatin1String(tool), QString::fromLocal8Bit(result.error.c_str()));
        return result.ok() ? QString() : QStringLiteral("%1 failed").arg(QLatin1String(tool));
    };
    if (original.characterSet.empty()) {
        const QString why = run("dcmodify", {"-nb", "-i", "(0008,0005)=ISO_IR 100", local(copy)});
        if (!why.isEmpty()) return why;
    }
    const QString converted = copy + QStringLiteral(".utf8");
    QString why = run("dcmconv", {"+U8", local(copy), local(converted)});
    std::string moved;
    if (why.isEmpty() && !replaceFile(local(converted), local(copy), &moved)) why = QString::fromLocal8Bit(moved.c_str());
    QFile::remove(converted);
    return why;
}

// The copy's data set as dcmdump lists it; none when it cannot be listed.
std::optional<ListedDataset> listingOf(const QString& file, const QString& appFolder) {
    ProcessOptions options;
    options.program = local(appFolder + QStringLiteral("bin/dcmdump"));
    options.arguments = datasetListingArguments(local(file));
    options.workingFolder = local(appFolder + QStringLiteral("bin/"));
    options.output = ChildOutput::Relay;
    options.mergeStderr = false;
    std::string text;
    options.onLine = [&text](const std::string& line) { (text += line) += '\n'; };
    if (!runProcess(options, kDcmodifyLimit).ok()) return std::nullopt;
    return parseDatasetListing(text);
}

// The top-level attributes that anonymisationArguments gives new values.
constexpr uint32_t kRewrittenByIdentity[] = {tagKey(0x0008, 0x0018), tagKey(0x0008, 0x0080), tagKey(0x0010, 0x0010),
                                             tagKey(0x0010, 0x0020), tagKey(0x0020, 0x000D), tagKey(0x0020, 0x000E),
                                             tagKey(0x0020, 0x0052)};

// Everything else the profile asks of a copy, and the record of how it was made.
std::vector<std::string> profileEdits(const ListedDataset& listed, UidMap& uids) {
    std::vector<std::string> edits = deidentificationEdits(listed, uids, kRewrittenByIdentity);
    const std::vector<std::string> method = deidentificationMethodEdits();
    edits.insert(edits.end(), method.begin(), method.end());
    return edits;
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

std::vector<std::string> anonymisationArguments(const AnonymousIdentity& identity,
                                                const std::vector<std::string>& otherEdits, const QString& file) {
    const auto text = [](const QString& value) { return value.toStdString(); };
    // "-imt": an attribute the image does not carry is no error, so that the exit status
    // still tells a real failure.
    std::vector<std::string> arguments{"-ie", "-imt", "-nb",
                                       "-i", "(0008,0080)=Marvolt",
                                       "-i", "(0010,0010)=" + text(identity.patientName),
                                       "-i", "(0010,0020)=" + text(identity.patientId),
                                       "-i", "(0020,000D)=" + identity.studyUid,
                                       "-i", "(0020,000E)=" + identity.seriesUid,
                                       "-i", "(0008,0018)=" + identity.sopInstanceUid};
    if (!identity.frameOfReferenceUid.empty())
        arguments.insert(arguments.end(), {"-i", "(0020,0052)=" + identity.frameOfReferenceUid});
    arguments.insert(arguments.end(), otherEdits.begin(), otherEdits.end());
    arguments.push_back(local(file));
    return arguments;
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
    UidMap uids;
    for (const QString& folder : folders) {
        for (const QString& source : seriesList(folder)) {
            const DICOMdata original = headerOf(source);
            const std::string instance = uids.replacement(original.SOPUID);
            const AnonymousIdentity identity{patientName, patientId, uids.replacement(original.STUDYTAG),
                                             uids.replacement(original.SERIETAG), uids.replacement(original.FRAMEOFREF),
                                             instance.empty() ? newUid() : instance};
            const QString name = stem + QString::number(R++) + QStringLiteral(".dcm");
            const QString copy = scratchPath + name;
            std::string why;
            if (!copyFilePreserving(local(source), local(copy), &why)) {
                result.failures << QString::fromLocal8Bit(why.c_str());
                continue;
            }
            QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (const QString why = textsToUtf8ForName(copy, original, patientName, appFolder); !why.isEmpty()) {
                QFile::remove(copy);
                result.failures << QStringLiteral("The name %1 needs UTF-8, and the texts of %2 could not be "
                                                  "converted to it: %3")
                                       .arg(patientName, source, why);
                continue;
            }
            const std::optional<ListedDataset> listed = listingOf(copy, appFolder);
            if (!listed) {
                QFile::remove(copy);
                result.failures << QStringLiteral("dcmdump could not list ") + source;
                continue;
            }
            ProcessOptions options;
            options.program = local(appFolder + QStringLiteral("bin/dcmodify"));
            options.arguments = anonymisationArguments(identity, profileEdits(*listed, uids), copy);
            options.workingFolder = local(appFolder + QStringLiteral("bin/"));
            const RunResult run = runProcess(options, kDcmodifyLimit);
            // A copy that was not rewritten still names the patient: it must not be staged.
            if (!run.ok() || !rewritten(original, copy, identity)) {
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
