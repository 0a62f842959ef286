#pragma once
// The long-lived storescp that receives images sent to the local node and writes them into
// the staging folder, where the sorter imports them. It is stopped through its own process
// id only, so that other storescp processes on the machine (the user's, another program's)
// keep running.
//
// storescp answers "Success" for an image that it could write only in part on a full disk,
// and the sender then deletes its copy. So the listener runs only while the staging file
// system keeps a margin of free space: below it the listener is stopped (senders get a
// refused association and keep their images), and it starts again once space is back.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "tools/ProcessLauncher.h"

class QTimer;

namespace qv {

inline constexpr quint64 kDefaultStagingMargin = 300ull << 20;
// The file in the application folder whose first line sets the margin in megabytes.
inline constexpr const char* kStagingMarginFile = "stagingmargin.ini";

// The margin in bytes that a line of whole megabytes sets; nullopt for anything else.
std::optional<quint64> stagingMarginFromLine(const QString& line);

// Bytes that an ordinary process may still write on the file system of folder.
std::optional<quint64> freeBytesOf(const QString& folder);
using FreeSpaceProbe = std::function<std::optional<quint64>(const QString& folder)>;

class StorageListener : public QObject {
    Q_OBJECT
public:
    explicit StorageListener(QObject* parent = nullptr);
    StorageListener(const StorageListener&) = delete;
    StorageListener& operator=(const StorageListener&) = delete;
    ~StorageListener() override { stop(); }

    // The free space to keep on the staging file system; the default is kDefaultStagingMargin.
    void setFreeSpaceMargin(quint64 bytes) { margin_ = bytes; }
    quint64 freeSpaceMargin() const { return margin_; }
    // How free space is measured; freeBytesOf unless replaced.
    void setFreeSpaceProbe(FreeSpaceProbe probe) { probe_ = std::move(probe); }
    // Told each time the listener stops for want of space, waits for it, or starts again.
    void setSpaceReport(std::function<void(const QString&)> report) { report_ = std::move(report); }

    // Starts appFolder + "bin/storescp" on the local title and port, writing into
    // stagingFolder, now or, below the margin, once space is back. Returns an empty text then,
    // else why it cannot run at all.
    QString start(const QString& appFolder, const QString& stagingFolder, const QString& aet, const QString& port);
    // Ends the listener and the wish to run it: terminates our own listener, waits a bounded
    // time, kills it if needed, and returns once it is reaped and, when it held one, its port
    // is free again.
    void stop();
    bool running() { return child_.poll(); }
    pid_t pid() const { return child_.pid(); }
    // True while the listener is wanted but kept stopped for want of space.
    bool waitingForSpace() const { return waitingForSpace_; }

    // Stops the listener below the margin and starts it again once space is back; run by
    // the listener's own timer every two seconds while it is wanted.
    void checkFreeSpace();

private:
    QString launch();
    void endChild();
    std::optional<quint64> freeBytes() const;
    void report(const QString& text) const;

    ChildProcess child_;
    int port_ = 0;
    bool wanted_ = false;
    bool waitingForSpace_ = false;
    QString appFolder_, stagingFolder_, aet_, portText_;
    quint64 margin_ = kDefaultStagingMargin;
    FreeSpaceProbe probe_;
    std::function<void(const QString&)> report_;
    QTimer* spaceTimer_ = nullptr;
};

// True when nothing on this machine accepts connections on the TCP port of 127.0.0.1.
bool localPortIsFree(int port);

}  // namespace qv
