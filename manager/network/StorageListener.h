#pragma once
// The long-lived storescp that receives images sent to the local node and writes them into
// the staging folder, where the sorter imports them. It is stopped through its own process
// id only, so that other storescp processes on the machine (the user's, another program's)
// keep running.
#include <QString>

#include "tools/ProcessLauncher.h"

namespace qv {

class StorageListener {
public:
    StorageListener() = default;
    StorageListener(const StorageListener&) = delete;
    StorageListener& operator=(const StorageListener&) = delete;
    ~StorageListener() { stop(); }

    // Starts appFolder + "bin/storescp" on the local title and port, writing into
    // stagingFolder. Returns an empty text when it runs, else why it does not.
    QString start(const QString& appFolder, const QString& stagingFolder, const QString& aet, const QString& port);
    // Terminates our own listener, waits a bounded time, kills it if needed, and returns once
    // it is reaped and, when it held one, its port is free again.
    void stop();
    bool running() { return child_.poll(); }
    pid_t pid() const { return child_.pid(); }

private:
    ChildProcess child_;
    int port_ = 0;
};

// True when nothing on this machine accepts connections on the TCP port of 127.0.0.1.
bool localPortIsFree(int port);

}  // namespace qv
