#include "manager/exchange/Anonymiser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>
#include <algorithm>
#include <map>
#include <set>

#include "common/DicomCharacterSet.h"
#include "common/DicomReader.h"
#include "manager/store/SeriesOrdering.h"
#include "manager/store/StagingHandOver.h"
#include "tools/FileCopy.h"
#include "tools/ProcessLauncher.h"
#include "tools/ScratchFolder.h"

namespace qv {

namespace {

constexpr auto kDcmodifyLimit = std::chrono::minutes(2);

constexpr ProfileAction X = ProfileAction::Remove;
constexpr ProfileAction Z = ProfileAction::Empty;

// An attribute that an image must carry, if only empty, is emptied where the profile allows
// it; everything else that the profile removes or replaces with a dummy value is removed,
// sequences always.
constexpr ProfileAttribute kProfile[] = {
    {"(0008,0014)", X},  // Instance Creator UID
    {"(0008,0050)", Z},  // Accession Number
    {"(0008,0081)", X},  // Institution Address
    {"(0008,0082)", X},  // Institution Code Sequence
    {"(0008,0090)", X},  // Referring Physician's Name (erased by the program ever since)
    {"(0008,0092)", X},  // Referring Physician's Address
    {"(0008,0094)", X},  // Referring Physician's Telephone Numbers
    {"(0008,0096)", X},  // Referring Physician Identification Sequence
    {"(0008,009C)", Z},  // Consulting Physician's Name
    {"(0008,009D)", X},  // Consulting Physician Identification Sequence
    {"(0008,0201)", X},  // Timezone Offset From UTC
    {"(0008,1010)", X},  // Station Name
    {"(0008,1030)", X},  // Study Description
    {"(0008,103E)", X},  // Series Description
    {"(0008,1040)", X},  // Institutional Department Name
    {"(0008,1041)", X},  // Institutional Department Type Code Sequence
    {"(0008,1048)", X},  // Physician(s) of Record
    {"(0008,1049)", X},  // Physician(s) of Record Identification Sequence
    {"(0008,1050)", X},  // Performing Physicians' Name
    {"(0008,1052)", X},  // Performing Physician Identification Sequence
    {"(0008,1060)", X},  // Name of Physician(s) Reading Study
    {"(0008,1062)", X},  // Physician(s) Reading Study Identification Sequence
    {"(0008,1070)", X},  // Operators' Name
    {"(0008,1072)", X},  // Operator Identification Sequence
    {"(0008,1080)", X},  // Admitting Diagnoses Description
    {"(0008,1084)", X},  // Admitting Diagnoses Code Sequence
    {"(0008,1110)", X},  // Referenced Study Sequence
    {"(0008,1111)", X},  // Referenced Performed Procedure Step Sequence
    {"(0008,1120)", X},  // Referenced Patient Sequence
    {"(0008,1140)", X},  // Referenced Image Sequence
    {"(0008,1155)", X},  // Referenced SOP Instance UID
    {"(0008,1195)", X},  // Transaction UID
    {"(0008,2111)", X},  // Derivation Description
    {"(0008,2112)", X},  // Source Image Sequence
    {"(0008,3010)", X},  // Irradiation Event UID
    {"(0008,4000)", X},  // Identifying Comments
    {"(0010,0021)", X},  // Issuer of Patient ID
    {"(0010,0030)", Z},  // Patient's Birth Date
    {"(0010,0032)", X},  // Patient's Birth Time
    {"(0010,0040)", Z},  // Patient's Sex
    {"(0010,0050)", X},  // Patient's Insurance Plan Code Sequence
    {"(0010,0101)", X},  // Patient's Primary Language Code Sequence
    {"(0010,0102)", X},  // Patient's Primary Language Modifier Code Sequence
    {"(0010,1000)", X},  // Other Patient IDs
    {"(0010,1001)", X},  // Other Patient Names
    {"(0010,1002)", X},  // Other Patient IDs Sequence
    {"(0010,1005)", X},  // Patient's Birth Name
    {"(0010,1010)", X},  // Patient's Age
    {"(0010,1020)", X},  // Patient's Size
    {"(0010,1030)", X},  // Patient's Weight
    {"(0010,1040)", X},  // Patient's Address
    {"(0010,1050)", X},  // Insurance Plan Identification
    {"(0010,1060)", X},  // Patient's Mother's Birth Name
    {"(0010,1080)", X},  // Military Rank
    {"(0010,1081)", X},  // Branch of Service
    {"(0010,1090)", X},  // Medical Record Locator
    {"(0010,1100)", X},  // Referenced Patient Photo Sequence
    {"(0010,2000)", X},  // Medical Alerts
    {"(0010,2110)", X},  // Allergies
    {"(0010,2150)", X},  // Country of Residence
    {"(0010,2152)", X},  // Region of Residence
    {"(0010,2154)", X},  // Patient's Telephone Numbers
    {"(0010,2155)", X},  // Patient's Telecom Information
    {"(0010,2160)", X},  // Ethnic Group
    {"(0010,2180)", X},  // Occupation
    {"(0010,21A0)", X},  // Smoking Status
    {"(0010,21B0)", X},  // Additional Patient History
    {"(0010,21C0)", X},  // Pregnancy Status
    {"(0010,21F0)", X},  // Patient's Religious Preference
    {"(0010,2203)", X},  // Patient's Sex Neutered
    {"(0010,2297)", X},  // Responsible Person
    {"(0010,2299)", X},  // Responsible Organization
    {"(0010,4000)", X},  // Patient Comments
    {"(0018,0010)", Z},  // Contrast/Bolus Agent
    {"(0018,1000)", X},  // Device Serial Number
    {"(0018,1002)", X},  // Device UID
    {"(0018,1004)", X},  // Plate ID
    {"(0018,1005)", X},  // Generator ID
    {"(0018,1007)", X},  // Cassette ID
    {"(0018,1008)", X},  // Gantry ID
    {"(0018,1030)", X},  // Protocol Name
    {"(0018,1400)", X},  // Acquisition Device Processing Description
    {"(0018,4000)", X},  // Acquisition Comments
    {"(0018,700A)", X},  // Detector ID
    {"(0018,9424)", X},  // Acquisition Protocol Description
    {"(0018,A003)", X},  // Contribution Description
    {"(0020,0010)", Z},  // Study ID
    {"(0020,0200)", X},  // Synchronization Frame of Reference UID
    {"(0020,4000)", X},  // Image Comments
    {"(0020,9158)", X},  // Frame Comments
    {"(0020,9161)", X},  // Concatenation UID
    {"(0020,9164)", X},  // Dimension Organization UID
    {"(0028,4000)", X},  // Image Presentation Comments
    {"(0032,0012)", X},  // Study ID Issuer
    {"(0032,1020)", X},  // Scheduled Study Location
    {"(0032,1021)", X},  // Scheduled Study Location AE Title
    {"(0032,1030)", X},  // Reason for Study
    {"(0032,1032)", X},  // Requesting Physician
    {"(0032,1033)", X},  // Requesting Service
    {"(0032,1060)", X},  // Requested Procedure Description
    {"(0032,1070)", X},  // Requested Contrast Agent
    {"(0032,4000)", X},  // Study Comments
    {"(0038,0004)", X},  // Referenced Patient Alias Sequence
    {"(0038,0010)", X},  // Admission ID
    {"(0038,0011)", X},  // Issuer of Admission ID
    {"(0038,0014)", X},  // Issuer of Admission ID Sequence
    {"(0038,001E)", X},  // Scheduled Patient Institution Residence
    {"(0038,0040)", X},  // Discharge Diagnosis Description
    {"(0038,0050)", X},  // Special Needs
    {"(0038,0060)", X},  // Service Episode ID
    {"(0038,0061)", X},  // Issuer of Service Episode ID
    {"(0038,0062)", X},  // Service Episode Description
    {"(0038,0064)", X},  // Issuer of Service Episode ID Sequence
    {"(0038,0300)", X},  // Current Patient Location
    {"(0038,0400)", X},  // Patient's Institution Residence
    {"(0038,0500)", X},  // Patient State
    {"(0038,4000)", X},  // Visit Comments
    {"(0040,0001)", X},  // Scheduled Station AE Title
    {"(0040,0006)", X},  // Scheduled Performing Physician's Name
    {"(0040,000B)", X},  // Scheduled Performing Physician Identification Sequence
    {"(0040,0010)", X},  // Scheduled Station Name
    {"(0040,0011)", X},  // Scheduled Procedure Step Location
    {"(0040,0241)", X},  // Performed Station AE Title
    {"(0040,0242)", X},  // Performed Station Name
    {"(0040,0243)", X},  // Performed Location
    {"(0040,0253)", X},  // Performed Procedure Step ID
    {"(0040,0254)", X},  // Performed Procedure Step Description
    {"(0040,0275)", X},  // Request Attributes Sequence
    {"(0040,0280)", X},  // Comments on the Performed Procedure Step
    {"(0040,0555)", X},  // Acquisition Context Sequence
    {"(0040,1001)", X},  // Requested Procedure ID
    {"(0040,1004)", X},  // Patient Transport Arrangements
    {"(0040,1005)", X},  // Requested Procedure Location
    {"(0040,1010)", X},  // Names of Intended Recipients of Results
    {"(0040,1011)", X},  // Intended Recipients of Results Identification Sequence
    {"(0040,1102)", X},  // Person's Address
    {"(0040,1103)", X},  // Person's Telephone Numbers
    {"(0040,1104)", X},  // Person's Telecom Information
    {"(0040,1400)", X},  // Requested Procedure Comments
    {"(0040,2001)", X},  // Reason for the Imaging Service Request
    {"(0040,2008)", X},  // Order Entered By
    {"(0040,2009)", X},  // Order Enterer's Location
    {"(0040,2010)", X},  // Order Callback Phone Number
    {"(0040,2011)", X},  // Order Callback Telecom Information
    {"(0040,2016)", Z},  // Placer Order Number / Imaging Service Request
    {"(0040,2017)", Z},  // Filler Order Number / Imaging Service Request
    {"(0040,2400)", X},  // Imaging Service Request Comments
    {"(0040,3001)", X},  // Confidentiality Constraint on Patient Data Description
    {"(0040,A027)", X},  // Verifying Organization
    {"(0040,A073)", X},  // Verifying Observer Sequence
    {"(0040,A075)", Z},  // Verifying Observer Name
    {"(0040,A078)", X},  // Author Observer Sequence
    {"(0040,A07A)", X},  // Participant Sequence
    {"(0040,A07C)", X},  // Custodial Organization Sequence
    {"(0040,A088)", X},  // Verifying Observer Identification Code Sequence
    {"(0040,A123)", Z},  // Person Name
    {"(0040,A124)", X},  // UID
    {"(0040,A730)", X},  // Content Sequence
    {"(0040,DB0C)", X},  // Template Extension Organization UID
    {"(0040,DB0D)", X},  // Template Extension Creator UID
    {"(0070,0084)", Z},  // Content Creator's Name
    {"(0070,0086)", X},  // Content Creator's Identification Code Sequence
    {"(0088,0140)", X},  // Storage Media File-set UID
    {"(0400,0100)", X},  // Digital Signature UID
    {"(0400,0402)", X},  // Referenced Digital Signature Sequence
    {"(0400,0403)", X},  // Referenced SOP Instance MAC Sequence
    {"(0400,0404)", X},  // MAC
    {"(0400,0550)", X},  // Modified Attributes Sequence
    {"(0400,0561)", X},  // Original Attributes Sequence
    {"(4000,0010)", X},  // Arbitrary
    {"(4000,4000)", X},  // Text Comments
    {"(4008,0042)", X},  // Results ID Issuer
    {"(4008,0102)", X},  // Interpretation Recorder
    {"(4008,010A)", X},  // Interpretation Transcriber
    {"(4008,010B)", X},  // Interpretation Text
    {"(4008,010C)", X},  // Interpretation Author
    {"(4008,0111)", X},  // Interpretation Approver Sequence
    {"(4008,0114)", X},  // Physician Approving Interpretation
    {"(4008,0115)", X},  // Interpretation Diagnosis Description
    {"(4008,0118)", X},  // Results Distribution List Sequence
    {"(4008,0119)", X},  // Distribution Name
    {"(4008,011A)", X},  // Distribution Address
    {"(4008,0202)", X},  // Interpretation ID Issuer
    {"(4008,0300)", X},  // Impressions
    {"(4008,4000)", X},  // Results Comments
    {"(FFFA,FFFA)", X},  // Digital Signatures Sequence
};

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

// A UID as read, without the blank that pads an odd length.
std::string withoutPadding(std::string uid) {
    while (!uid.empty() && (uid.back() == ' ' || uid.back() == '\0')) uid.pop_back();
    return uid;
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

// A new UID under the UUID-derived root "2.25": the UUID's 128 bits as one decimal number.
std::string newUuidUid() {
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    unsigned __int128 value = 0;
    for (const char b : bytes) value = (value << 8) | static_cast<unsigned char>(b);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return "2.25." + digits;
}

// One new UID for each original one, shared by every image of an anonymisation run, so that
// the images of one study, series or frame of reference stay together.
class UidMap {
public:
    // The new UID of an original; an empty original stays empty. Files of one series may pad
    // its UID differently, so the key is the UID without its padding.
    std::string replacement(const std::string& original) {
        std::string uid = withoutPadding(original);
        if (uid.empty()) return {};
        auto [at, added] = map_.try_emplace(std::move(uid));
        if (added) at->second = newUuidUid();
        return at->second;
    }

private:
    std::map<std::string, std::string> map_;
};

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

std::span<const ProfileAttribute> confidentialityProfile() { return kProfile; }

QStringList anonymisationArguments(const AnonymousIdentity& identity, const QString& file) {
    // "-imt": an attribute the image does not carry is no error, so that the exit status
    // still tells a real failure.
    QStringList args{QStringLiteral("-ie"), QStringLiteral("-imt"), QStringLiteral("-gin"), QStringLiteral("-nb"),
                     QStringLiteral("-i"), QStringLiteral("(0008,0080)=Marvolt"),
                     QStringLiteral("-i"), QStringLiteral("(0010,0010)=") + identity.patientName,
                     QStringLiteral("-i"), QStringLiteral("(0010,0020)=") + identity.patientId,
                     QStringLiteral("-i"), QStringLiteral("(0020,000D)=") + QString::fromStdString(identity.studyUid),
                     QStringLiteral("-i"), QStringLiteral("(0020,000E)=") + QString::fromStdString(identity.seriesUid)};
    if (!identity.frameOfReferenceUid.empty())
        args << QStringLiteral("-i") << QStringLiteral("(0020,0052)=") + QString::fromStdString(identity.frameOfReferenceUid);
    for (const ProfileAttribute& attribute : kProfile) {
        if (attribute.action == ProfileAction::Remove)
            args << QStringLiteral("-ea") << QLatin1String(attribute.tag);
        else
            args << QStringLiteral("-ma") << QLatin1String(attribute.tag) + QLatin1Char('=');
    }
    args << QStringLiteral("-i") << QStringLiteral("(0012,0062)=YES") << QStringLiteral("-i")
         << QStringLiteral("(0012,0063)=Basic Profile, Retain Longitudinal Full Dates");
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
    UidMap studies, series, frames;
    for (const QString& folder : folders) {
        for (const QString& source : seriesList(folder)) {
            const DICOMdata original = headerOf(source);
            const AnonymousIdentity identity{patientName, patientId, studies.replacement(original.STUDYTAG),
                                             series.replacement(original.SERIETAG),
                                             frames.replacement(original.FRAMEOFREF)};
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
            ProcessOptions options;
            options.program = local(appFolder + QStringLiteral("bin/dcmodify"));
            for (const QString& arg : anonymisationArguments(identity, copy))
                options.arguments.push_back(arg.toStdString());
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
