#pragma once
// Search, retrieval and sending through DCMTK's findscu, movescu and storescu in the
// application folder's bin/. Every value that reaches their command lines is either a
// checked node setting or sits behind a "key=" prefix in one argument of its own, and every
// run's exit status is read: a failed search, move or send is told, never taken for success.
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "manager/store/DbDefaults.h"
#include "tools/ProcessLauncher.h"

namespace qv {

// The local node as the tools need it.
struct LocalNode {
    QString AET;
    QString PORT;
};

// The three search fields of the Remote Nodes page.
struct SearchFields {
    QString patientName;  // upper-cased by the search before it is sent
    QString studyDate;
    QString accession;
};

// Why an exchange with this node cannot start, or an empty text: no node chosen, or a
// title, address or port that is not a valid value.
QString checkExchange(const LocalNode& local, const TDcmNodesRec& node);

// Argument lists (without the program).
QStringList studyQueryArguments(const LocalNode& local, const TDcmNodesRec& node, const SearchFields& fields);
QStringList seriesQueryArguments(const LocalNode& local, const TDcmNodesRec& node, const QString& studyDate,
                                 const QString& studyAnswerFile);
QStringList moveArguments(const LocalNode& local, const TDcmNodesRec& node, const QString& studyUid,
                          const QString& seriesUid);
QStringList sendArguments(const LocalNode& local, const TDcmNodesRec& node, const QString& file);

// The answer file names of a search in the work folder.
QString studyAnswerName(int study);
QString seriesAnswerName(int study, int series);

// One run of a tool, as far as the user needs to know.
struct ToolRun {
    bool ok = false;
    QString error;  // why it failed: not started, timed out, or its exit status
};

// A value as the remote tree shows it: without its DICOM padding (trailing blanks and NULs),
// blanks as "_".
QString remoteTreeText(const QString& value);

// The tree text of a series answer: its description and number with blanks as "_"; a series
// without a description (a node need not return one) by its number, as the store names it.
QString remoteSeriesText(const QString& description, int number);

// Runs appFolder + "bin/" + tool with the arguments in workingFolder. Its output is
// discarded, or handed line by line to onLine when that is set.
ToolRun runDicomTool(const QString& appFolder, const QString& tool, const QStringList& arguments,
                     const QString& workingFolder, std::chrono::milliseconds limit, const WaitPump& pump = {},
                     const std::function<void(const std::string&)>& onLine = {});

// What a search found, in the order of the node's answers.
struct RemoteSeries {
    QString text;        // description (or number when it has none) and number, blanks as "_"
    QString answerFile;  // its answer file in the work folder
    int instances = -1;  // the images the node says the series holds; -1 when it does not say
};
struct RemoteStudy {
    QString patientName;  // as answered, without padding
    QString patientId;
    QString studyDate;
    QString answerFile;
    std::vector<RemoteSeries> series;
};
struct SearchResult {
    std::vector<RemoteStudy> studies;
    QString error;  // the search failed (the studies found before the failure stay)
};

// The study query, then one series query per study answer, in netTemp (created when
// missing; the answers of the last search are deleted first).
SearchResult searchRemoteNode(const QString& appFolder, const QString& netTemp, const LocalNode& local,
                              const TDcmNodesRec& node, const SearchFields& fields);

// One patient of a search: the studies (indices into SearchResult::studies, in answer
// order) whose patient name and ID are the same, wherever the node listed them.
struct RemotePatient {
    QString name;
    std::vector<size_t> studies;
};
std::vector<RemotePatient> patientsOf(const SearchResult& result);

// The study and series instance UIDs of an answer file; empty when it has none.
struct AnswerUids {
    QString study;
    QString series;
};
AnswerUids answerUids(const QString& answerFile);

// How many images a series answer says its series holds; -1 when it does not say.
int answerInstances(const QString& answerFile);

// What one C-MOVE delivered. movescu ends with status 0 also when the node aborts in the
// middle, so a retrieval is judged by the node's own answers and the images that arrived.
struct MoveReport {
    ToolRun run;
    int received = 0;           // images movescu wrote
    bool finalAnswer = false;   // the node's final C-MOVE response arrived
    // The counts of the node's last C-MOVE response; -1 where it gave none.
    int completed = -1, failed = -1, warning = -1, remaining = -1;
    int status = -1;            // that response's DIMSE status; -1 when there was none
};

// Reads movescu's debug output, line by line, into the report's answer fields.
class MoveAnswerReader {
public:
    explicit MoveAnswerReader(MoveReport& report) : report_(report) {}
    void addLine(const std::string& line);

private:
    MoveReport& report_;
    bool inMoveResponse_ = false;
};

// Why a retrieval of `expected` images (-1: unknown) fell short, naming the counts; empty
// when everything asked for arrived.
QString moveShortfall(const MoveReport& report, int expected);

// C-MOVE of one series to the local title; movescu itself receives the images on the local
// port and writes them into receivedFolder.
MoveReport moveSeries(const QString& appFolder, const QString& receivedFolder, const LocalNode& local,
                      const TDcmNodesRec& node, const AnswerUids& uids);

// Hands every file that movescu left in receivedFolder to the staging folder as a ".dcm"
// file, by renaming (both lie in the store folder), never replacing a staged file. Returns
// how many were staged; files that could not be moved stay where they are and are named in
// failures.
int stageReceivedFiles(const QString& receivedFolder, const QString& stagingFolder, QStringList* failures = nullptr);

// C-STORE of one file.
ToolRun sendFile(const QString& appFolder, const LocalNode& local, const TDcmNodesRec& node, const QString& file);

}  // namespace qv
