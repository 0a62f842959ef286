#pragma once
// dbdefaults.ini: the incoming folder, the multithreading flag, the local DICOM node and up
// to 16 remote nodes, one value per line.
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace qv {

// One remote DICOM node, as text.
struct TDcmNodesRec {
    QString AET;
    QString IP;
    QString PORT;
    bool operator==(const TDcmNodesRec&) const = default;
};

inline constexpr int kMaxDicomNodes = 16;
inline constexpr int kLocalNodeLines = 5;
inline constexpr int kMaxSettingsLines = kLocalNodeLines + 3 * kMaxDicomNodes;

// What the main window takes from the file at start-up.
struct LocalAndRemoteNodes {
    QString LOCALDICOMIP;
    QString LOCALDICOMAET;
    QString LOCALDICOMPORT;
    std::array<TDcmNodesRec, kMaxDicomNodes> DCMNODES;
};

// Lines 2.. of the file: the local node, then triples of remote nodes; a triple cut short
// at the end of the file reads its missing lines as empty. Lines past the 16th node are
// ignored.
LocalAndRemoteNodes LoadDBDefaults(const QStringList& lines);

// Line 1: 0 means on, 1 or negative off, 2 and above on; nullopt when not an integer.
std::optional<bool> multithreadingFromLine(const QString& line);

// What the settings window edits and writes.
struct SettingsContent {
    QString incomingLine;  // shown with its "@"
    bool multithreaded = false;
    QString localIP;
    QString localAET;
    QString localPort;
    std::vector<TDcmNodesRec> nodes;
};

// The file's lines as the settings window writes them: "/" appended to line 0 when missing.
QStringList settingsLines(const SettingsContent& s);

// The lines written when no dbdefaults.ini exists at all.
QStringList defaultSettingsLines(const QString& incomingFolder);

// Checks before anything is written or sent to the DICOM tools; each returns the message
// to show, or an empty text when the value is fine.
QString checkAET(const QString& aet);
QString checkPort(const QString& port);
QString checkAddress(const QString& address);
QString checkIncomingLine(const QString& line);
QString checkNode(const TDcmNodesRec& node);
QString checkSettings(const SettingsContent& s);

}  // namespace qv
