#include "manager/store/StagingSorter.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "common/DicomWriter.h"
#include "manager/store/ImageIndex.h"
#include "manager/store/SeriesOrdering.h"
#include "tools/DicomFilePreparation.h"
#include "tools/FileCopy.h"
#include "tools/ProcessLauncher.h"
#include "tools/ScratchFolder.h"

namespace qv {

namespace {

constexpr qint64 kPixelSearchBytes = 524280;
constexpr auto kToolLimit = std::chrono::minutes(5);

bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string dropTrailingBlankOrDot(std::string s) {
    if (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s;
}

// A name or description as one folder level: letters, digits and marks of any script stay as
// written, in one composition whatever the peer sent; everything else (blanks, punctuation,
// "/", ".", controls) becomes "_". ASCII names give what they always gave.
QString folderText(const std::string& text) {
    const QString composed =
        QString::fromStdString(dropTrailingBlankOrDot(text)).normalized(QString::NormalizationForm_C);
    QString folder;
    for (const char32_t c : composed.toUcs4()) {
        const bool kept = c < 0x80 ? isAsciiAlnum(static_cast<char>(c)) : QChar::isLetterOrNumber(c) || QChar::isMark(c);
        if (kept)
            folder += QString::fromUcs4(&c, 1);
        else
            folder += QLatin1Char('_');
    }
    return folder;
}

std::string toLocal(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString fromLocal(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

bool readHeader(const QString& file, DICOMdata& header) {
    CLEAR_DICOM_DATA(header);
    return readDicomHeader(toLocal(file), header).headerRead();
}

// Also of an object without pixel data, whose walk ends at the end of the file.
std::string readSopUid(const QString& file) {
    DICOMdata header;
    readHeader(file, header);
    return header.SOPUID;
}

// A hidden name beside a stored file; the stored name is cut so that the whole stays within
// what a file system takes.
QString linkNameFor(const QString& folder, const QString& storedName) {
    return folder + QStringLiteral(".%1.link-%2").arg(storedName.left(200)).arg(::getpid());
}

bool sameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool processIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Joins store folder levels; an empty level adds nothing.
QString joinFolders(const QString& root, std::initializer_list<QString> levels) {
    QString path = root;
    for (const QString& level : levels)
        if (!level.isEmpty()) path += level + QLatin1Char('/');
    return path;
}

// The file name in folder, or the first free "<stem>_<k>.dcm".
QString freeNameIn(const QString& folder, const QString& fileName) {
    const QString suffix = QStringLiteral(".dcm");
    const QString stem = fileName.endsWith(suffix) ? fileName.chopped(suffix.size()) : fileName;
    for (int k = 0;; ++k) {
        const QString candidate =
            folder + (k == 0 ? fileName : stem + QStringLiteral("_%1").arg(k) + (fileName.endsWith(suffix) ? suffix : QString()));
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

}  // namespace

QString cleanPatientFolder(const std::string& patientName) {
    QString s = folderText(patientName);
    while (s.endsWith(QLatin1Char('_'))) s.chop(1);
    return s;
}

QString patientFolderName(const std::string& patientName, const std::string& patientId) {
    const QString byName = cleanPatientFolder(patientName);
    if (!byName.isEmpty()) return byName;
    const QString byId = cleanPatientFolder(patientId);
    return byId.isEmpty() ? QLatin1String(kNoPatientFolder) : byId;
}

QString cleanDateFolder(const std::string& studyDate) {
    std::string s = dropTrailingBlankOrDot(studyDate);
    for (char& c : s)
        if (c < '0' || c > '9') c = '_';
    return QString::fromLatin1(s);
}

QString cleanSeriesFolder(const std::string& serieName) { return folderText(serieName); }

QString storeFolderName(const QString& cleaned) {
    const QByteArray bytes = cleaned.toUtf8();
    if (bytes.size() <= kMaxStoreFolderName) return cleaned;
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(8);
    // Cut where a character starts, so that the name stays UTF-8.
    qsizetype cut = kMaxStoreFolderName - 9;
    while (cut > 0 && (static_cast<uchar>(bytes[cut]) & 0xC0) == 0x80) --cut;
    return QString::fromUtf8(bytes.left(cut)) + QLatin1Char('_') + QString::fromLatin1(digest);
}

QString seriesRunFolder(const QString& cleanedName, int run) {
    return storeFolderName(run == 1 ? cleanedName : cleanedName + QStringLiteral("_%1").arg(run));
}

namespace {

// 1 for a series in its description's own folder, k in the "<name>_<k>" of a later series.
int seriesFolderRun(const QString& serieName, const QString& folder) {
    static const QRegularExpression runSuffix(QStringLiteral("_([0-9]{1,6})$"));
    const QRegularExpressionMatch match = runSuffix.match(folder);
    if (!match.hasMatch()) return 1;
    const int run = match.captured(1).toInt();
    // Only a folder the sorter named so: a description that itself ends in "_2" is no run.
    return run >= 2 && seriesRunFolder(cleanSeriesFolder(serieName.toUtf8().toStdString()), run) == folder ? run : 1;
}

}  // namespace

QStringList seriesRowNames(const QStringList& names, const QStringList& files) {
    // A stored file lies in <date>/<series>/.
    auto seriesFolder = [&files](qsizetype i) { return QFileInfo(files.value(i)).absolutePath(); };
    auto studyFolder = [&](qsizetype i) { return QFileInfo(seriesFolder(i)).dir().dirName(); };
    QStringList shown;
    for (qsizetype i = 0; i < names.size(); ++i) {
        bool twin = false, otherStudy = false;
        for (qsizetype j = 0; j < names.size(); ++j) {
            if (j == i || names[j] != names[i]) continue;
            twin = true;
            otherStudy = otherStudy || studyFolder(j) != studyFolder(i);
        }
        QStringList apart;
        if (otherStudy) apart << studyFolder(i);
        if (const int run = twin ? seriesFolderRun(names[i], QFileInfo(seriesFolder(i)).fileName()) : 1; run > 1)
            apart << QString::number(run);
        if (apart.isEmpty()) {
            shown << names[i];
            continue;
        }
        QString name = names[i];
        while (name.endsWith(QLatin1Char(' '))) name.chop(1);  // a header's padding
        shown << name + QStringLiteral(" (") + apart.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return shown;
}

StagedHeader readStagedHeader(const QString& file) {
    StagedHeader staged;
    CLEAR_DICOM_DATA(staged.header);
    const DicomReadResult read = readDicomHeader(toLocal(file), staged.header, {.checkPixelData = true});
    staged.headerOk = read.headerRead();
    staged.pixelData = read.pixelData;
    staged.failure = QString::fromStdString(read.message);
    return staged;
}

QString unusableReason(const StagedHeader& staged) {
    if (staged.pixelData == PixelDataExtent::Cut) return QStringLiteral("pixel data incomplete");
    if (!staged.headerOk && staged.pixelData != PixelDataExtent::None)
        return staged.failure.isEmpty() ? QStringLiteral("not a DICOM file") : staged.failure;
    if (staged.header.STUDYTAG.empty()) return QStringLiteral("no Study Instance UID");
    if (staged.pixelData != PixelDataExtent::None) return {};
    // Rows and columns make it an image, and an image without pixels is of no use.
    if (staged.header.XYZDIM[1] > 1 || staged.header.XYZDIM[2] > 1) return QStringLiteral("image without pixel data");
    // Documents, reports and the like are storage classes; a DICOMDIR, say, is not, and the
    // study it names belongs to one of its records.
    if (!QString::fromStdString(staged.header.MEDIAUID).startsWith(QLatin1String("1.2.840.10008.5.1.4.")))
        return QStringLiteral("no pixel data and no stored object class (") +
               QString::fromStdString(staged.header.MEDIAUID) + QLatin1Char(')');
    return {};
}

long long siemensPixelOffset(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray head = f.read(std::min<qint64>(f.size(), kPixelSearchBytes));
    static const char kTag[] = {'\xE0', '\x7F', '\x10', '\x00', 'O', 'W'};
    const qsizetype at = head.lastIndexOf(QByteArray(kTag, 6));
    return at < 0 ? 0 : static_cast<long long>(at) + 12;
}

struct StagingSorter::Pending {
    QString staged;
};

StagingSorter::StagingSorter(QString storePath, QString appFolder, ImageIndex& index,
                             std::function<void(const QString&)> audit)
    : storePath_(std::move(storePath)), appFolder_(std::move(appFolder)), index_(index), audit_(std::move(audit)) {
    leftoverSweep_ = std::jthread([store = storePath_](std::stop_token stop) { removeLeftoverLinks(store, stop); });
}

QString StagingSorter::rejectedFolder() const {
    QDir staging(storePath_);
    staging.cdUp();
    return staging.absolutePath() + QStringLiteral("/rejected/");
}

SortPassResult StagingSorter::dcmfilesort() {
    SortPassResult result;
    if (running_) return result;
    running_ = true;
    struct Done {
        StagingSorter& sorter;
        ~Done() {
            sorter.running_ = false;
            // Folders this pass did not store into are read again when next needed. A pass that
            // stored into none (nothing staged, or nothing ready yet) keeps what the last one
            // knew: a large series still arriving is not read again after a quiet tick.
            const bool storedAny =
                std::ranges::any_of(sorter.instances_, [](const auto& folder) { return folder.second.used; });
            for (auto it = sorter.instances_.begin(); it != sorter.instances_.end();) {
                if (storedAny && !it->second.used) {
                    it = sorter.instances_.erase(it);
                } else {
                    it->second.used = it->second.listed = false;
                    ++it;
                }
            }
            sorter.folderSeries_.clear();
        }
    } done{*this};

    recreateMissingStore(result);
    if (leftoverSweep_.joinable()) leftoverSweep_.join();
    const QFileInfoList staged =
        QDir(storePath_).entryInfoList({QStringLiteral("*.dcm")}, QDir::Files | QDir::Hidden, QDir::Name);
    if (staged.isEmpty()) return result;
    IndexTransaction batch(index_);
    if (!batch.begun()) {
        result.error = QStringLiteral("Unable to open the DataBase: ") + batch.error();
        result.waiting = static_cast<int>(staged.size());
        return result;
    }
    std::vector<Pending> pending;
    for (const QFileInfo& file : staged) {
        const Outcome outcome = sortOne(file.absoluteFilePath(), result, pending);
        if (outcome == Outcome::Waiting) ++result.waiting;
        if (outcome == Outcome::Fatal) {
            // Rows of this pass are undone (by the transaction's end); the stored copies are
            // replaced, not doubled, when the staged files are sorted again.
            result.waiting = static_cast<int>(staged.size()) - result.rejected;
            return result;
        }
    }
    if (!batch.commit()) {
        result.error = QStringLiteral("DataBase error: the staged files are sorted again at the next pass");
        result.waiting += static_cast<int>(pending.size());
        return result;
    }
    // Only now that the rows are committed is a staged file no longer the only record.
    for (const Pending& p : pending) {
        if (QFile::remove(p.staged)) {
            ++result.stored;
        } else {
            ++result.waiting;
            result.notes << QStringLiteral("Stored but not removed from staging: ") + p.staged;
        }
    }
    return result;
}

StagingSorter::Outcome StagingSorter::sortOne(const QString& staged, SortPassResult& result,
                                             std::vector<Pending>& pending) {
    const QFileInfo info(staged);
    const qint64 age = info.lastModified().msecsTo(QDateTime::currentDateTime());
    // storescp writes under the final name: a file is taken only once nobody holds it and it
    // has rested, so a pause in a slow transfer does not pass for its end.
    if (!readiness_.isSettled(staged) || age < minimumAge_.count()) return Outcome::Waiting;
    // A file that cannot be stored waits, as it may still be arriving or the cause may pass,
    // and then goes to the rejected folder with its reason: nothing waits for ever.
    const bool mayReject = age >= rejectAfter_.count();
    auto notStored = [&](const QString& reason) { return mayReject ? reject(staged, reason, result) : Outcome::Waiting; };
    auto cannotStore = [&](const QString& reason) {
        result.notes << reason;
        return notStored(reason);
    };

    StagedHeader read = readStagedHeader(staged);
    if (const QString why = unusableReason(read); !why.isEmpty()) return notStored(why);
    DICOMdata& header = read.header;
    const long long size = info.size();

    if (header.SERIENAME.empty()) header.SERIENAME = std::to_string(header.SERIESNUM);
    const QString patient = patientFolderName(header.PATIENTNAME, header.PATIENTID);
    const QString seriesFolder =
        seriesFolderFor(joinFolders(storePath_, {storeFolderName(patient), storeFolderName(cleanDateFolder(header.STUDYDATE))}),
                        cleanSeriesFolder(header.SERIENAME), header.SERIETAG);
    if (!QDir().mkpath(seriesFolder)) return cannotStore(QStringLiteral("Unable to create ") + seriesFolder);
    // Once an image is in, the folder is its series' for the rest of the pass.
    auto claimFolder = [&] {
        std::string& held = folderSeries_[seriesFolder];
        if (held.empty()) held = header.SERIETAG;
    };

    QString imageType = QString::fromLatin1(header.IMAGETYPE).toUpper();
    imageType.remove(QLatin1Char(' '));
    const bool siemens = header.MANUFACTURER == "SIEMENS";
    long long offset = 0;
    if (siemens) {
        // The file is sorted with its header as it stands when a correction fails.
        if (header.XYZDIM[1] == 1 || header.XYZDIM[2] == 1) correctsiemensHDR(header, toLocal(staged));
        ReadSiemensDiff(header, toLocal(staged));
        offset = siemensPixelOffset(staged);
        if (offset < 0) return cannotStore(QStringLiteral("Unable to read ") + staged);
    }
    const long long imageBytes = static_cast<long long>(header.XYZDIM[1]) * header.XYZDIM[2] *
                                     (header.STOREDBITS_PER_PIXEL / 8) * header.SAMPLESPERPIXEL + offset;
    const bool severalFrames = header.XYZDIM[3] > 1 || header.FRAMES > 1;
    if (siemens && severalFrames && !imageType.endsWith(QStringLiteral("MOSAIC")) && size >= 2 * imageBytes) {
        QString error;
        int pieces = 0;
        if (!splitSiemens(staged, header, patient, seriesFolder, pieces, error)) {
            result.error = error;
            return Outcome::Fatal;
        }
        if (pieces > 0) {
            claimFolder();
            pending.push_back({staged});
            return Outcome::Stored;
        }
        // The split tool made nothing of it: the file is kept whole.
    }

    QString stored, error;
    if (!storeCopy(staged, seriesFolder, header.SOPUID, stored, error)) return cannotStore(error);
    claimFolder();
    // The index names the patient as the folder does.
    header.PATIENTNAME = patient.toStdString();
    if (!rowFor(header, stored, error)) {
        result.error = error;
        return Outcome::Fatal;
    }
    pending.push_back({staged});
    return Outcome::Stored;
}

void StagingSorter::recreateMissingStore(SortPassResult& result) {
    const bool folderMissing = !QFileInfo(storePath_).isDir();
    if (!folderMissing && QFileInfo::exists(index_.fileName())) return;
    QString line;
    if (folderMissing && !QDir().mkpath(storePath_)) {
        line = QStringLiteral("The store folder ") + storePath_ + QStringLiteral(" is missing and cannot be created");
    } else {
        // The connection may still write into the deleted file.
        index_.close();
        const QString message = index_.createdbase();
        line = folderMissing ? QStringLiteral("The store folder ") + storePath_ +
                                   QStringLiteral(" was missing and has been created again")
                             : QStringLiteral("The DataBase file ") + index_.fileName() +
                                   QStringLiteral(" was missing and has been created again: re-index the DataBase "
                                                  "to list the stored images");
        if (!message.isEmpty()) line += QStringLiteral(" (") + message + QLatin1Char(')');
    }
    result.notes << line;
    if (audit_) audit_(line);
}

void StagingSorter::removeLeftoverLinks(const QString& storePath, const std::stop_token& stop) {
    const QRegularExpression linkName(QStringLiteral("^\\..+\\.link-(\\d+)$"));
    QDirIterator it(storePath, {QStringLiteral(".*.link-*")}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (!stop.stop_requested() && it.hasNext()) {
        const QString file = it.next();
        const QRegularExpressionMatch match = linkName.match(it.fileName());
        if (!match.hasMatch()) continue;
        const pid_t pid = static_cast<pid_t>(match.captured(1).toLongLong());
        // Our own links never outlive a pass; another living sorter may be between its link
        // and its rename.
        if (pid == ::getpid() || processIsGone(pid)) QFile::remove(file);
    }
}

QString StagingSorter::storedInstance(const QString& folder, const std::string& sopUid) {
    FolderInstances& known = instances_[folder];
    known.used = true;
    if (!known.listed) {
        known.listed = true;
        std::map<QString, std::string> now;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.dcm")}, QDir::Files)) {
            const auto was = known.sopOfFile.find(name);
            now[name] = was != known.sopOfFile.end() ? was->second : readSopUid(folder + name);
        }
        known.sopOfFile.swap(now);
    }
    for (const auto& [name, sop] : known.sopOfFile)
        if (sop == sopUid) return folder + name;
    return {};
}

QString StagingSorter::seriesFolderFor(const QString& dateFolder, const QString& seriesName, const std::string& seriesUid) {
    // Two series of one description (an analysis run again, two runs of one protocol) would
    // otherwise be shown as one, their images mixed.
    for (int k = 1;; ++k) {
        const QString folder = joinFolders(dateFolder, {seriesRunFolder(seriesName, k)});
        // An empty level adds nothing: such files lie in the date folder itself.
        if (seriesName.isEmpty() || seriesUid.empty()) return folder;
        const std::string& held = folderSeriesUid(folder);
        if (held.empty() || held == seriesUid) return folder;
    }
}

const std::string& StagingSorter::folderSeriesUid(const QString& folder) {
    const auto known = folderSeries_.find(folder);
    if (known != folderSeries_.end()) return known->second;
    // One unreadable or vanished file must neither hide the folder's series (a new folder
    // beside it) nor let another series in.
    auto seriesOf = [](const QString& file) {
        DICOMdata header;
        readHeader(file, header);
        return header.SERIETAG;
    };
    std::string uid;
    for (const QString& file : index_.filesInFolder(folder))
        if (uid = seriesOf(file); !uid.empty()) break;
    if (uid.empty())
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name))
            if (uid = seriesOf(folder + name); !uid.empty()) break;
    return folderSeries_.emplace(folder, uid).first->second;
}

bool StagingSorter::storeCopy(const QString& source, const QString& seriesFolder, const std::string& sopUid,
                              QString& stored, QString& error) {
    // The same image, under whatever name, is replaced; another one never is.
    if (!sopUid.empty()) stored = storedInstance(seriesFolder, sopUid);
    const bool newImage = stored.isEmpty();
    if (newImage) stored = freeNameIn(seriesFolder, QFileInfo(source).fileName());
    auto noteStored = [&] {
        const auto known = instances_.find(seriesFolder);
        if (known != instances_.end() && known->second.listed)
            known->second.sopOfFile[QFileInfo(stored).fileName()] = sopUid;
        // The series' display order no longer lists every image: the next opening orders the
        // folder again, while a viewer already showing the series keeps its own list.
        if (newImage) QFile::remove(seriesFolder + QLatin1String(kIndexFileName));
        return true;
    };
    // A pass that linked the file but did not commit left the stored name on the staged data.
    if (sameFile(source, stored)) return noteStored();
    // On one file system a second link is a complete copy at once: it shares the staged
    // file's data, which stays until the staged name is removed after the commit. The link
    // is made under a name no reader takes and renamed into place.
    const QString temporary = linkNameFor(seriesFolder, QFileInfo(stored).fileName());
    const QByteArray temporaryName = QFile::encodeName(temporary);
    if (::link(QFile::encodeName(source).constData(), temporaryName.constData()) == 0) {
        const bool renamed = ::rename(temporaryName.constData(), QFile::encodeName(stored).constData()) == 0;
        // A rename between two names of one file does nothing and keeps both.
        ::unlink(temporaryName.constData());
        if (renamed) return noteStored();
    }
    std::string why;
    // Written under a temporary name and renamed once its size is checked.
    if (!copyFilePreserving(toLocal(source), toLocal(stored), &why) || QFileInfo(stored).size() != QFileInfo(source).size()) {
        error = QStringLiteral("Unable to store ") + source + QStringLiteral(": ") + QString::fromStdString(why);
        return false;
    }
    return noteStored();
}

bool StagingSorter::rowFor(DICOMdata header, const QString& stored, QString& error) {
    // The same image staged again replaces its copy; its row is already there.
    if (index_.hasFile(stored)) return true;
    if (!index_.addtodatabase(header, stored, &error)) {
        error = QStringLiteral("DataBase error: ") + error;
        return false;
    }
    return true;
}

bool StagingSorter::splitSiemens(const QString& staged, const DICOMdata& header, const QString& patient,
                                 const QString& seriesFolder, int& pieces, QString& error) {
    ScratchFolder scratch(toLocal(storePath_));
    if (!scratch.valid()) {
        error = QStringLiteral("Unable to create a scratch folder: ") + QString::fromStdString(scratch.error());
        return false;
    }
    const QString folder = fromLocal(scratch.path().string()) + QLatin1Char('/');
    const QString copy = folder + QFileInfo(staged).fileName();
    if (!QFile::copy(staged, copy)) {
        error = QStringLiteral("Unable to copy ") + staged;
        return false;
    }
    const QTime now = QTime::currentTime();
    const long long ms = now.hour() * 3600000LL + now.minute() * 60000LL + now.second() * 1000LL + now.msec();
    const std::string bin = toLocal(appFolder_ + QStringLiteral("bin/"));
    ProcessOptions tar;
    tar.program = bin + "gdcmtar";
    tar.workingFolder = toLocal(folder);
    tar.arguments = {"--mosaic-private", "-i", toLocal(copy), "-U", "-o", "IM-" + std::to_string(ms) + "-",
                     "--pattern", "%04d.dcm"};
    runProcess(tar, kToolLimit);
    QFile::remove(copy);

    // The pieces carry the cleaned name. One beyond ASCII would not be in the pieces' character
    // set: they keep the name as written, which cleans to the same folder.
    const QString cleanedName = cleanPatientFolder(header.PATIENTNAME);
    const bool nameInPieces = std::all_of(cleanedName.begin(), cleanedName.end(),
                                          [](QChar c) { return c.unicode() < 0x80; });
    const QFileInfoList made = QDir(folder).entryInfoList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name);
    for (const QFileInfo& piece : made) {
        ProcessOptions modify;
        modify.program = bin + "dcmodify";
        modify.workingFolder = bin;
        modify.arguments = {"-nb", "-i", "(0008,0070)=MARVOLT"};
        if (nameInPieces)
            modify.arguments.insert(modify.arguments.end(), {"-i", "(0010,0010)=" + cleanedName.toStdString()});
        if (header.DIFFUSIONBVALUE != 0.0f)
            modify.arguments.insert(modify.arguments.end(),
                                    {"-i", "(0018,9087)=" + dicomGeneralText(header.DIFFUSIONBVALUE)});
        if (header.DIFFDIRX != 0.0f || header.DIFFDIRY != 0.0f || header.DIFFDIRZ != 0.0f)
            modify.arguments.insert(modify.arguments.end(),
                                    {"-i", "(0018,9089)=" + dicomGeneralText(header.DIFFDIRX) + "\\" +
                                               dicomGeneralText(-header.DIFFDIRY) + "\\" +
                                               dicomGeneralText(header.DIFFDIRZ)});
        modify.arguments.push_back(toLocal(piece.absoluteFilePath()));
        runProcess(modify, kToolLimit);

        DICOMdata pieceHeader;
        readHeader(piece.absoluteFilePath(), pieceHeader);
        QString stored;
        if (!storeCopy(piece.absoluteFilePath(), seriesFolder, pieceHeader.SOPUID, stored, error)) return false;
        DICOMdata storedHeader;
        readHeader(stored, storedHeader);
        // Also when dcmodify is missing, the row names the patient as the folder does.
        storedHeader.PATIENTNAME = patient.toStdString();
        if (!rowFor(storedHeader, stored, error)) return false;
        QFile::remove(piece.absoluteFilePath());
        ++pieces;
    }
    return true;
}

StagingSorter::Outcome StagingSorter::reject(const QString& staged, const QString& reason, SortPassResult& result) {
    const QString folder = rejectedFolder();
    QDir().mkpath(folder);
    const QString target = freeNameIn(folder, QFileInfo(staged).fileName());
    std::string why;
    if (!replaceFile(toLocal(staged), toLocal(target), &why)) {
        result.notes << QStringLiteral("Unable to move ") + staged + QStringLiteral(" to ") + folder;
        return Outcome::Waiting;
    }
    ++result.rejected;
    const QString line = QStringLiteral("Staged file rejected (") + reason + QStringLiteral("): ") +
                         QFileInfo(staged).fileName() + QStringLiteral(" moved to ") + target;
    result.notes << line;
    if (audit_) audit_(line);
    return Outcome::Rejected;
}

}  // namespace qv
