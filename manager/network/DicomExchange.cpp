/*
 * Searches, retrieves from and sends to DICOM nodes by running the tools findscu, movescu and
 * storescu as child processes and reading the files and text they leave. A search stores every
 * answer under a fixed name in netTemp, and those files are the link to later steps: answerUids
 * reads the UIDs back from one, and moveSeries asks for a series by them. moveShortfall then
 * weighs the node's own counts against the files that arrived, and stageReceivedFiles passes the
 * files on. netTemp, appFolder and the staging folder are joined to names directly, so they must
 * end in a slash.
 */
#include "manager/network/DicomExchange.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include "common/DicomReader.h"

namespace qv {

namespace {

// A search answers quickly or not at all; a series can be large and the node slow.
constexpr std::chrono::minutes kQueryLimit{5};
constexpr std::chrono::minutes kMoveLimit{60};
constexpr std::chrono::minutes kSendLimit{10};

// Values are padded to an even length in the file (a blank, a NUL in UIDs); the padding is
// no part of the value.
QString withoutPadding(QString value) {
    while (!value.isEmpty() && (value.back() == QLatin1Char(' ') || value.back() == QChar(0))) value.chop(1);
    return value;
}

// The explicit length keeps NUL bytes in the decoded text, so withoutPadding gets to strip the
// trailing ones.
QString fromHeader(const std::string& s) {
    return withoutPadding(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
}

// Also trims blanks in front, so a UID made of blanks alone comes out empty and fails the
// emptiness test in searchRemoteNode.
QString uidOf(const std::string& s) { return fromHeader(s).trimmed(); }

// The number after "GGGG,EEEE,<description>=" in the reader's element lines; -1 without it.
int describedNumber(const std::string& lines, const std::string& tag) {
    for (size_t at = lines.find(tag); at != std::string::npos; at = lines.find(tag, at + 1)) {
        // Only a hit at the start of a line counts; the same digits inside another element's value
        // are passed over.
        if (at > 0 && lines[at - 1] != '\r') continue;
        const size_t value = lines.find('=', at), end = lines.find('\r', at);
        // An '=' behind the line's end belongs to a later element. On a last line without '\r',
        // end is npos and the value runs to the end of the text.
        if (value == std::string::npos || value > end) return -1;
        bool ok = false;
        const int number = QString::fromLatin1(lines.substr(value + 1, end - value - 1)).trimmed().toInt(&ok);
        return ok ? number : -1;
    }
    return -1;
}

// An answer holds no pixel data, so the reader reports no image; the fields it read are what
// we need. `instances` gets the series' image count when the answer gives one.
DICOMdata readAnswer(const QString& file, int* instances = nullptr) {
    DICOMdata header;
    CLEAR_DICOM_DATA(header);
    bool headerOk = false;
    bool imageOk = false;
    std::string lines;
    std::string name = QFile::encodeName(file).toStdString();
    READ_DICOM_DATA(false, true, false, false, true, true, false, header, headerOk, imageOk, lines, name);
    if (instances) *instances = describedNumber(lines, "0020,1209,");
    return header;
}

// The address and port come last because the tools take them by position; callers put further
// options in front and a file name behind.
QStringList nodeArguments(const LocalNode& local, const TDcmNodesRec& node) {
    return {QStringLiteral("-aet"), local.AET, QStringLiteral("-aec"), node.AET, node.IP, node.PORT};
}

// findscu's answers ("rsp0001.dcm", ...) in answer order, renamed to the given names.
int renameAnswers(const QString& netTemp, const std::function<QString(int)>& nameOf) {
    // The numbers in the names are zero-padded, so sorting by name gives the order of the answers.
    const QStringList answers = QDir(netTemp).entryList({QStringLiteral("rsp*.dcm")}, QDir::Files, QDir::Name);
    int count = 0;
    for (const QString& answer : answers) {
        const QString target = netTemp + nameOf(count);
        // QFile::rename refuses to replace an existing file, so an old target has to go first.
        // count rises only after a successful rename, which keeps the new names numbered from 0
        // without gaps, as the loops in searchRemoteNode expect.
        QFile::remove(target);
        if (QFile::rename(netTemp + answer, target)) ++count;
    }
    return count;
}

}  // namespace

// Returns the first problem as text for the user, or an empty string when the exchange can go
// ahead. A missing node selection is tested first, so the user is not told about an invalid title
// of a node that was never chosen.
QString checkExchange(const LocalNode& local, const TDcmNodesRec& node) {
    if (node.AET.isEmpty() && node.IP.isEmpty() && node.PORT.isEmpty())
        return QStringLiteral("No Dicom Node selected: choose one from the node menu (right click on Retrieve or Send).");
    if (QString m = checkAET(local.AET); !m.isEmpty()) return QStringLiteral("Host: ") + m;
    if (QString m = checkPort(local.PORT); !m.isEmpty()) return QStringLiteral("Host: ") + m;
    if (QString m = checkNode(node); !m.isEmpty()) return node.AET + QStringLiteral(": ") + m;
    return {};
}

QStringList studyQueryArguments(const LocalNode& local, const TDcmNodesRec& node, const SearchFields& fields) {
    // A bare tag asks the node to return that field, while "tag=value" also narrows the search.
    // Empty search fields therefore widen the query instead of matching empty values.
    const auto key = [](const char* tag, const QString& value) {
        return value.isEmpty() ? QLatin1String(tag) : QLatin1String(tag) + QLatin1Char('=') + value;
    };
    const QString name = fields.patientName.toUpper();
    QStringList a{QStringLiteral("-X"), QStringLiteral("-S"), QStringLiteral("-k"), QStringLiteral("0008,0052=STUDY")};
    // The name is matched as an upper-case prefix: "doe" becomes "0010,0010=DOE*". An empty name
    // sends the bare tag, without a lone asterisk.
    a << QStringLiteral("-k") << (name.isEmpty() ? QStringLiteral("0010,0010") : key("0010,0010", name + QLatin1Char('*')));
    a << QStringLiteral("-k") << key("0008,0020", fields.studyDate);
    a << QStringLiteral("-k") << QStringLiteral("0010,0020") << QStringLiteral("-k") << QStringLiteral("0008,0030");
    a << QStringLiteral("-k") << key("0008,0050", fields.accession);
    for (const char* tag : {"0008,0060", "0008,1030", "0010,0030", "0010,0040", "0020,000d", "0020,0010"})
        a << QStringLiteral("-k") << QLatin1String(tag);
    return a + nodeArguments(local, node);
}

QStringList seriesQueryArguments(const LocalNode& local, const TDcmNodesRec& node, const QString& studyDate,
                                 const QString& studyAnswerFile) {
    // Keys given with -k are laid over the query file, so the level becomes SERIES although the
    // file is the answer to a STUDY query.
    QStringList a{QStringLiteral("-X"), QStringLiteral("-S"), QStringLiteral("-k"), QStringLiteral("0008,0052=SERIES"),
                  QStringLiteral("-k"), QStringLiteral("0008,103e"), QStringLiteral("-k"),
                  QStringLiteral("0008,0020=") + studyDate};
    // (0020,1209) asks how many images each series holds, to judge its retrieval by.
    for (const char* tag : {"0020,0011", "0008,0021", "0008,0031", "0008,0054", "0008,0060", "0020,000e", "0010,0020",
                            "0010,0010", "0020,1209"})
        a << QStringLiteral("-k") << QLatin1String(tag);
    // The study's answer is the query file: its study instance UID narrows the query.
    return a + nodeArguments(local, node) << studyAnswerFile;
}

// The local title appears twice: as the caller (-aet) and as the destination the images go to
// (-aem). movescu itself listens on the local port (+P) for them, so that port must be free during
// the transfer. The study UID goes along because a series-level request in the study root model
// needs the level above it too.
QStringList moveArguments(const LocalNode& local, const TDcmNodesRec& node, const QString& studyUid,
                          const QString& seriesUid) {
    // "-d" makes movescu print the counts of every C-MOVE response.
    return {QStringLiteral("-d"),   QStringLiteral("-aet"), local.AET,  QStringLiteral("-aem"), local.AET,
            QStringLiteral("+P"),   local.PORT, QStringLiteral("-S"),   QStringLiteral("-k"),
            QStringLiteral("0008,0052=SERIES"), QStringLiteral("-k"),   QStringLiteral("0020,000d=") + studyUid,
            QStringLiteral("-k"),   QStringLiteral("0020,000e=") + seriesUid,
            QStringLiteral("-aec"), node.AET,   node.IP,                node.PORT};
}

QStringList sendArguments(const LocalNode& local, const TDcmNodesRec& node, const QString& file) {
    // + binds tighter than <<, so the file lands behind the address and port, where storescu
    // expects it.
    return QStringList{QStringLiteral("-v")} + nodeArguments(local, node) << file;
}

QString remoteTreeText(const QString& value) { return withoutPadding(value).replace(QLatin1Char(' '), QLatin1Char('_')); }

// "CT HEAD " with number 3 becomes "CT_HEAD_3"; an empty description leaves just "3".
QString remoteSeriesText(const QString& description, int number) {
    const QString text = QString::number(number), shown = withoutPadding(description);
    return remoteTreeText(shown.isEmpty() ? text : shown + QLatin1Char(' ') + text);
}

// Neither these names nor the series names match "rsp*.dcm", so renameAnswers leaves them alone
// after a later query, yet both match "*.dcm" and are cleared by the next search.
QString studyAnswerName(int study) { return QStringLiteral("PS%1.dcm").arg(study); }

QString seriesAnswerName(int study, int series) { return QStringLiteral("PS%1Ser%2.dcm").arg(study).arg(series); }

// Runs one tool to its end or its limit and turns the outcome into ok plus a message. On failure
// the error names the tool, and callers put their own context in front of it.
ToolRun runDicomTool(const QString& appFolder, const QString& tool, const QStringList& arguments,
                     const QString& workingFolder, std::chrono::milliseconds limit, const WaitPump& pump,
                     const std::function<void(const std::string&)>& onLine) {
    ToolRun run;
    const QString program = appFolder + QStringLiteral("bin/") + tool;
    if (!QFileInfo(program).isExecutable()) {
        run.error = program + QStringLiteral(" is missing");
        return run;
    }
    ProcessOptions options;
    options.program = QFile::encodeName(program).toStdString();
    for (const QString& argument : arguments) options.arguments.push_back(argument.toStdString());
    options.workingFolder = QFile::encodeName(workingFolder).toStdString();
    // Output is relayed only if someone reads the lines; otherwise it is discarded.
    options.output = onLine ? ChildOutput::Relay : ChildOutput::Discard;
    options.onLine = onLine;
    const RunResult result = runProcess(options, limit, pump);
    run.ok = result.ok();
    // The order matters: a tool stopped for overrunning may also report a signal, and the timeout
    // is the more useful message. The exit status is looked at only when nothing more specific
    // explains the failure.
    if (!result.started)
        run.error = tool + QStringLiteral(" could not be started: ") + QString::fromStdString(result.error);
    else if (result.timedOut)
        run.error = tool + QStringLiteral(" did not end in time and was stopped");
    else if (result.status.signal != 0)
        run.error = tool + QStringLiteral(" was ended by signal %1").arg(result.status.signal);
    else if (!run.ok)
        run.error = tool + QStringLiteral(" ended with status %1").arg(result.status.exitCode);
    return run;
}

// A failed study query ends the search with no studies. A failed series query does not: the study
// stays in the list with whatever series arrived, so a result can hold both studies and an error.
SearchResult searchRemoteNode(const QString& appFolder, const QString& netTemp, const LocalNode& local,
                              const TDcmNodesRec& node, const SearchFields& fields) {
    SearchResult result;
    QDir folder(netTemp);
    // mkpath(".") creates the folder itself, with any missing parents, and succeeds if it is
    // already there.
    if (!folder.mkpath(QStringLiteral("."))) {
        result.error = QStringLiteral("Unable to create ") + netTemp;
        return result;
    }
    // Only the answers of the last search go; nothing else in the folder is ours to delete.
    for (const QString& old : folder.entryList({QStringLiteral("*.dcm")}, QDir::Files)) folder.remove(old);

    const ToolRun studies =
        runDicomTool(appFolder, QStringLiteral("findscu"), studyQueryArguments(local, node, fields), netTemp, kQueryLimit);
    if (!studies.ok) {
        result.error = QStringLiteral("Search of ") + node.AET + QStringLiteral(" failed: ") + studies.error;
        return result;
    }
    // Has to happen before the first series query, because findscu numbers its answers from the
    // start again in the same folder and would mix them with the study answers.
    const int count = renameAnswers(netTemp, studyAnswerName);
    for (int i = 0; i < count; ++i) {
        RemoteStudy study;
        study.answerFile = netTemp + studyAnswerName(i);
        const DICOMdata header = readAnswer(study.answerFile);
        study.patientName = fromHeader(header.PATIENTNAME);
        study.patientId = fromHeader(header.PATIENTID);
        study.studyDate = fromHeader(header.STUDYDATE);
        // The answer file is passed by its bare name, which works because findscu runs inside
        // netTemp.
        const ToolRun series =
            runDicomTool(appFolder, QStringLiteral("findscu"),
                         seriesQueryArguments(local, node, study.studyDate, studyAnswerName(i)), netTemp, kQueryLimit);
        // Keeps only the first series error; later studies are still queried.
        if (!series.ok && result.error.isEmpty())
            result.error = QStringLiteral("Series search of ") + node.AET + QStringLiteral(" failed: ") + series.error;
        // Renames the answers even after a failed query, which empties the folder of "rsp*.dcm"
        // before the next study.
        const int seriesCount = renameAnswers(netTemp, [i](int j) { return seriesAnswerName(i, j); });
        for (int j = 0; j < seriesCount; ++j) {
            const QString answer = netTemp + seriesAnswerName(i, j);
            int instances = -1;
            const DICOMdata s = readAnswer(answer, &instances);
            // Without a series UID the series cannot be retrieved.
            if (uidOf(s.SERIETAG).isEmpty()) continue;
            study.series.push_back(RemoteSeries{remoteSeriesText(fromHeader(s.SERIENAME), s.SERIESNUM), answer, instances});
        }
        // A study without usable series is kept too. Skipped answers leave gaps, so a position in
        // study.series need not equal the number in its file name; answerFile is the reliable
        // link.
        result.studies.push_back(std::move(study));
    }
    return result;
}

// Groups studies under one patient when both name and ID agree, so two people with the same name
// but different IDs stay apart. Patients come in order of first appearance.
std::vector<RemotePatient> patientsOf(const SearchResult& result) {
    std::vector<RemotePatient> patients;
    // Runs parallel to patients: ids[p] is the ID of patients[p], so both must grow together.
    std::vector<QString> ids;
    for (size_t i = 0; i < result.studies.size(); ++i) {
        const RemoteStudy& study = result.studies[i];
        size_t p = 0;
        while (p < patients.size() && !(patients[p].name == study.patientName && ids[p] == study.patientId)) ++p;
        if (p == patients.size()) {
            patients.push_back(RemotePatient{study.patientName, {}});
            ids.push_back(study.patientId);
        }
        // Stores an index into result.studies, which is valid only while that list keeps its
        // order.
        patients[p].studies.push_back(i);
    }
    return patients;
}

AnswerUids answerUids(const QString& answerFile) {
    const DICOMdata header = readAnswer(answerFile);
    return AnswerUids{uidOf(header.STUDYTAG), uidOf(header.SERIETAG)};
}

// Gives -1 when the answer has no readable count, which moveShortfall takes as unknown.
int answerInstances(const QString& answerFile) {
    int instances = -1;
    readAnswer(answerFile, &instances);
    return instances;
}

// Follows movescu's debug output line by line. A line naming the message type C-MOVE RSP opens a
// response, and another type or the end marker closes it; counts and status are taken only in
// between, so those of other messages are ignored. Each later response overwrites the earlier
// values, so the report ends up with the last ones seen.
void MoveAnswerReader::addLine(const std::string& line) {
    // "D: Completed Suboperations       : 10"; a count the response lacks reads "none".
    const auto valueOf = [&line](const char* key) -> std::optional<std::string> {
        const size_t at = line.find(key);
        if (at == std::string::npos) return std::nullopt;
        const size_t colon = line.find(':', at);
        if (colon == std::string::npos) return std::nullopt;
        return QString::fromStdString(line.substr(colon + 1)).trimmed().toStdString();
    };
    // Text that is no number, such as "none", becomes -1, keeping an absent count distinct from a
    // real 0.
    const auto count = [](const std::string& text) {
        bool ok = false;
        const int n = QString::fromStdString(text).toInt(&ok);
        return ok ? n : -1;
    };
    if (line.find("Received Final Move Response") != std::string::npos) report_.finalAnswer = true;
    if (const auto type = valueOf("Message Type")) inMoveResponse_ = *type == "C-MOVE RSP";
    if (line.find("END DIMSE MESSAGE") != std::string::npos) inMoveResponse_ = false;
    if (!inMoveResponse_) return;
    if (const auto v = valueOf("Remaining Suboperations")) report_.remaining = count(*v);
    if (const auto v = valueOf("Completed Suboperations")) report_.completed = count(*v);
    if (const auto v = valueOf("Failed Suboperations")) report_.failed = count(*v);
    if (const auto v = valueOf("Warning Suboperations")) report_.warning = count(*v);
    if (const auto v = valueOf("DIMSE Status")) {
        bool ok = false;
        // The status line can carry a text after the code: "0xB000: Warning" is cut at the colon,
        // loses its "0x" and is read as hexadecimal.
        QString code = QString::fromStdString(v->substr(0, v->find(':')));
        if (code.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) code.remove(0, 2);
        const int status = code.toInt(&ok, 16);
        report_.status = ok ? status : -1;
    }
}

// Returns an empty string only if the node reported a complete transfer and enough files arrived;
// otherwise a sentence for the user.
QString moveShortfall(const MoveReport& r, int expected) {
    // Counts a missing number as 0 in sums. With 8 completed, 1 failed, 1 warning and no remaining
    // count, the expected total becomes 10.
    const auto known = [](int n) { return std::max(n, 0); };
    // Without a count from the search, the node's own total is what it meant to send.
    if (expected < 0 && r.completed >= 0)
        expected = r.completed + known(r.failed) + known(r.warning) + known(r.remaining);
    // A warning is an image stored with a remark (status 0xB000 says there were warnings or failures).
    const bool answeredComplete = r.finalAnswer && (r.status == 0x0000 || r.status == 0xB000) && known(r.failed) == 0 &&
                                  known(r.remaining) == 0;
    // The node's success alone is not enough. If the search announced 12 images and the node
    // completed 10, then 10 received files still give "10 of 12".
    const bool allArrived = r.received >= known(r.completed) + known(r.warning) && (expected < 0 || r.received >= expected);
    if (answeredComplete && allArrived) return {};
    QString text = expected >= 0 ? QStringLiteral("%1 of %2 image(s) received").arg(r.received).arg(expected)
                                 : QStringLiteral("%1 image(s) received").arg(r.received);
    // The message shows a missing count as "-", so the user can tell it from a reported 0.
    const auto shown = [](int n) { return n < 0 ? QStringLiteral("-") : QString::number(n); };
    const QString counts = QStringLiteral("%1 completed, %2 failed, %3 warning, %4 remaining")
                               .arg(shown(r.completed), shown(r.failed), shown(r.warning), shown(r.remaining));
    // Without a final answer the counts are only interim, and the text says so.
    if (!r.finalAnswer)
        text += QStringLiteral("; the transfer ended before the archive's final answer (its last counts: %1)").arg(counts);
    else
        text += QStringLiteral("; the archive answered %1, status 0x%2")
                    .arg(counts)
                    .arg(r.status, 4, 16, QLatin1Char('0'));
    return text + QLatin1Char('.');
}

// Retrieves one series into receivedFolder. A failed run is recorded in report.run, but the counts
// and received files are still filled in, so a partial transfer can be judged.
MoveReport moveSeries(const QString& appFolder, const QString& receivedFolder, const LocalNode& local,
                      const TDcmNodesRec& node, const AnswerUids& uids) {
    MoveReport report;
    if (!QDir().mkpath(receivedFolder)) {
        report.run = ToolRun{false, QStringLiteral("Unable to create ") + receivedFolder};
        return report;
    }
    // movescu writes into the folder it runs in, so arrivals are the growth in its file count: 3
    // files before and 13 after mean 10 received. Nothing else should add or remove files there
    // during the transfer.
    const auto filesThere = [&receivedFolder] { return static_cast<int>(QDir(receivedFolder).entryList(QDir::Files).size()); };
    const int before = filesThere();
    MoveAnswerReader reader(report);
    report.run = runDicomTool(appFolder, QStringLiteral("movescu"), moveArguments(local, node, uids.study, uids.series),
                              receivedFolder, kMoveLimit, {}, [&reader](const std::string& line) { reader.addLine(line); });
    // The floor of 0 covers files that vanished from the folder in the meantime.
    report.received = std::max(0, filesThere() - before);
    return report;
}

// Moves every received file into the staging folder and returns how many made it. A file that
// cannot be moved stays where it is, and its path is added to failures if the caller passed a
// list.
int stageReceivedFiles(const QString& receivedFolder, const QString& stagingFolder, QStringList* failures) {
    int staged = 0;
    const QStringList names = QDir(receivedFolder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString source = receivedFolder + QLatin1Char('/') + name;
        // Drops the ending so that it is not doubled: "a.dcm" is tried as "a.dcm", then "a_1.dcm",
        // while "b" becomes "b.dcm".
        const QString stem = name.endsWith(QLatin1String(".dcm")) ? name.chopped(4) : name;
        const QByteArray from = QFile::encodeName(source);
        bool moved = false;
        // A hard link never replaces an existing name, and the sorter sees the file whole at
        // once; the received copy goes only once the staged name exists.
        for (int k = 0; k < 1000; ++k) {
            const QString target =
                stagingFolder + stem + (k == 0 ? QString() : QStringLiteral("_%1").arg(k)) + QStringLiteral(".dcm");
            const QByteArray to = QFile::encodeName(target);
            if (::link(from.constData(), to.constData()) == 0) {
                ::unlink(from.constData());
                moved = true;
                break;
            }
            // Only a taken name leads to the next suffix, up to "_999". errno must be read
            // directly after link, before another call can change it.
            if (errno == EEXIST) continue;
            // A file system without hard links: a rename into a name that is free.
            if (!QFileInfo::exists(target)) moved = ::rename(from.constData(), to.constData()) == 0;
            // Any other error would recur under each further name, so there is just one attempt by
            // rename. That one needs the check for a free name, because rename replaces an
            // existing file.
            break;
        }
        if (moved)
            ++staged;
        else if (failures)
            *failures << source;
    }
    return staged;
}

// Sends a single file, with the time limit applying to it alone. The tool runs in the file's own
// folder, so the path should be absolute: a relative one with a folder in it would be looked up
// from there.
ToolRun sendFile(const QString& appFolder, const LocalNode& local, const TDcmNodesRec& node, const QString& file) {
    return runDicomTool(appFolder, QStringLiteral("storescu"), sendArguments(local, node, file),
                        QFileInfo(file).absolutePath(), kSendLimit);
}

}  // namespace qv
