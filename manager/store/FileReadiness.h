#pragma once
// Whether another process may still be writing a file. Linux has no exclusive sharing mode,
// so a file counts as ready when it opens for reading and writing, no one holds an advisory
// lock on it, and its size and modification time are unchanged since the previous look (a
// file last modified two seconds ago or earlier counts as unchanged at once).
#include <QString>
#include <chrono>
#include <map>

namespace qv {

class FileReadiness {
public:
    // One look. Stricter than the lock-only ISFILEREADY of the volume tools, which a writer
    // that holds no lock passes: the size and time must have settled as well.
    bool isSettled(const QString& path);

    // Polls every `poll` until the file is ready; false when `limit` passes first or the file
    // is gone.
    bool waitUntilReady(const QString& path, std::chrono::milliseconds limit,
                        std::chrono::milliseconds poll = std::chrono::milliseconds(100));

private:
    struct Look {
        long long size = -1;
        long long mtimeNs = -1;
        bool operator==(const Look&) const = default;
    };
    std::map<QString, Look> lastLook_;
};

}  // namespace qv
