#include "manager/network/DicomExchange.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <functional>

#include "common/DicomReader.h"

namespace qv {

namespace {

// A search answers quickly or not at all; a series can be large and the node slow.
constexpr std::chrono::minutes kQueryLimit{5};
constexpr std::chrono::minutes kMoveLimit{60};
constexpr std::chrono::minutes kSendLimit{10};

QString fromHeader(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// UIDs are padded to an even length in the file; the padding is no part of the value.
QString uidOf(const std::string& s) {
    QString uid = fromHeader(s);
    while (!uid.isEmpty() && (uid.back() == QLatin1Char(' ') || uid.back() == QChar(0))) uid.chop(1);
    return uid.trimmed();
}

QString blanksAsUnderscores(QString s) { return s.replace(QLatin1Char(' '), QLatin1Char('_')); }

DICOMdata readAnswer(const QString& file) {
    // An answer holds no pixel data, so the reader reports no image; the fields it read are
    // what we need.
    DICOMdata header;
    readDicomHeader(QFile::encodeName(file).toStdString(), header, {.showMessages = false});
    return header;
}

QStringList nodeArguments(const LocalNode& local, const TDcmNodesRec& node) {
    return {QStringLiteral("-aet"), local.AET, QStringLiteral("-aec"), node.AET, node.IP, node.PORT};
}

// findscu's answers ("rsp0001.dcm", ...) in answer order, renamed to the given names.
int renameAnswers(const QString& netTemp, const std::function<QString(int)>& nameOf) {
    const QStringList answers = QDir(netTemp).entryList({QStringLiteral("rsp*.dcm")}, QDir::Files, QDir::Name);
    int count = 0;
    for (const QString& answer : answers) {
        const QString target = netTemp + nameOf(count);
        QFile::remove(target);
        if (QFile::rename(netTemp + answer, target)) ++count;
    }
    return count;
}

}  // namespace

QString checkExchange(const LocalNode& local, const TDcmNodesRec& node) {
    if (node.AET.isEmpty() && node.IP.isEmpty() && node.PORT.isEmpty())
        return QStringLiteral("No Dicom Node selected: choose one from the node menu (right click on Retrieve or Send).");
    if (QString m = checkAET(local.AET); !m.isEmpty()) return QStringLiteral("Host: ") + m;
    if (QString m = checkPort(local.PORT); !m.isEmpty()) return QStringLiteral("Host: ") + m;
    if (QString m = checkNode(node); !m.isEmpty()) return node.AET + QStringLiteral(": ") + m;
    return {};
}

QStringList studyQueryArguments(const LocalNode& local, const TDcmNodesRec& node, const SearchFields& fields) {
    const auto key = [](const char* tag, const QString& value) {
        return value.isEmpty() ? QLatin1String(tag) : QLatin1String(tag) + QLatin1Char('=') + value;
    };
    const QString name = fields.patientName.toUpper();
    QStringList a{QStringLiteral("-X"), QStringLiteral("-S"), QStringLiteral("-k"), QStringLiteral("0008,0052=STUDY")};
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
    QStringList a{QStringLiteral("-X"), QStringLiteral("-S"), QStringLiteral("-k"), QStringLiteral("0008,0052=SERIES"),
                  QStringLiteral("-k"), QStringLiteral("0008,103e"), QStringLiteral("-k"),
                  QStringLiteral("0008,0020=") + studyDate};
    for (const char* tag : {"0020,0011", "0008,0021", "0008,0031", "0008,0054", "0008,0060", "0020,000e", "0010,0020",
                            "0010,0010"})
        a << QStringLiteral("-k") << QLatin1String(tag);
    // The study's answer is the query file: its study instance UID narrows the query.
    return a + nodeArguments(local, node) << studyAnswerFile;
}

QStringList moveArguments(const LocalNode& local, const TDcmNodesRec& node, const QString& studyUid,
                          const QString& seriesUid) {
    return {QStringLiteral("-aet"), local.AET,  QStringLiteral("-aem"), local.AET,
            QStringLiteral("+P"),   local.PORT, QStringLiteral("-S"),   QStringLiteral("-k"),
            QStringLiteral("0008,0052=SERIES"), QStringLiteral("-k"),   QStringLiteral("0020,000d=") + studyUid,
            QStringLiteral("-k"),   QStringLiteral("0020,000e=") + seriesUid,
            QStringLiteral("-aec"), node.AET,   node.IP,                node.PORT};
}

QStringList sendArguments(const LocalNode& local, const TDcmNodesRec& node, const QString& file) {
    return QStringList{QStringLiteral("-v")} + nodeArguments(local, node) << file;
}

QString remoteSeriesText(const QString& description, int number) {
    const QString text = QString::number(number);
    return blanksAsUnderscores(description.isEmpty() ? text : description + QLatin1Char(' ') + text);
}

QString studyAnswerName(int study) { return QStringLiteral("PS%1.dcm").arg(study); }

QString seriesAnswerName(int study, int series) { return QStringLiteral("PS%1Ser%2.dcm").arg(study).arg(series); }

ToolRun runDicomTool(const QString& appFolder, const QString& tool, const QStringList& arguments,
                     const QString& workingFolder, std::chrono::milliseconds limit, const WaitPump& pump) {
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
    options.output = ChildOutput::Discard;
    const RunResult result = runProcess(options, limit, pump);
    run.ok = result.ok();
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

SearchResult searchRemoteNode(const QString& appFolder, const QString& netTemp, const LocalNode& local,
                              const TDcmNodesRec& node, const SearchFields& fields) {
    SearchResult result;
    QDir folder(netTemp);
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
    const int count = renameAnswers(netTemp, studyAnswerName);
    for (int i = 0; i < count; ++i) {
        RemoteStudy study;
        study.answerFile = netTemp + studyAnswerName(i);
        const DICOMdata header = readAnswer(study.answerFile);
        study.patientName = fromHeader(header.PATIENTNAME);
        study.studyDate = fromHeader(header.STUDYDATE);
        const ToolRun series =
            runDicomTool(appFolder, QStringLiteral("findscu"),
                         seriesQueryArguments(local, node, study.studyDate, studyAnswerName(i)), netTemp, kQueryLimit);
        if (!series.ok && result.error.isEmpty())
            result.error = QStringLiteral("Series search of ") + node.AET + QStringLiteral(" failed: ") + series.error;
        const int seriesCount = renameAnswers(netTemp, [i](int j) { return seriesAnswerName(i, j); });
        for (int j = 0; j < seriesCount; ++j) {
            const QString answer = netTemp + seriesAnswerName(i, j);
            const DICOMdata s = readAnswer(answer);
            // Without a series UID the series cannot be retrieved.
            if (uidOf(s.SERIETAG).isEmpty()) continue;
            study.series.push_back(RemoteSeries{remoteSeriesText(fromHeader(s.SERIENAME), s.SERIESNUM), answer});
        }
        result.studies.push_back(std::move(study));
    }
    return result;
}

AnswerUids answerUids(const QString& answerFile) {
    const DICOMdata header = readAnswer(answerFile);
    return AnswerUids{uidOf(header.STUDYTAG), uidOf(header.SERIETAG)};
}

ToolRun moveSeries(const QString& appFolder, const QString& receivedFolder, const LocalNode& local,
                   const TDcmNodesRec& node, const AnswerUids& uids) {
    if (!QDir().mkpath(receivedFolder)) return ToolRun{false, QStringLiteral("Unable to create ") + receivedFolder};
    return runDicomTool(appFolder, QStringLiteral("movescu"), moveArguments(local, node, uids.study, uids.series),
                        receivedFolder, kMoveLimit);
}

int stageReceivedFiles(const QString& receivedFolder, const QString& stagingFolder, QStringList* failures) {
    int staged = 0;
    const QStringList names = QDir(receivedFolder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString source = receivedFolder + QLatin1Char('/') + name;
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
            if (errno == EEXIST) continue;
            // A file system without hard links: a rename into a name that is free.
            if (!QFileInfo::exists(target)) moved = ::rename(from.constData(), to.constData()) == 0;
            break;
        }
        if (moved)
            ++staged;
        else if (failures)
            *failures << source;
    }
    return staged;
}

ToolRun sendFile(const QString& appFolder, const LocalNode& local, const TDcmNodesRec& node, const QString& file) {
    return runDicomTool(appFolder, QStringLiteral("storescu"), sendArguments(local, node, file),
                        QFileInfo(file).absolutePath(), kSendLimit);
}

}  // namespace qv
