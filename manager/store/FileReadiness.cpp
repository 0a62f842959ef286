/*
 * Judges whether a file is still being written by opening and locking it, then comparing its size
 * and modification time with the previous look at that path. Each look that gets this far is kept
 * in lastLook_ for the next one, and waitUntilReady repeats the look.
 */
#include "manager/store/FileReadiness.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QFile>
#include <thread>

namespace qv {

namespace {
constexpr long long kSettledNs = 2000000000LL;
}  // namespace

bool FileReadiness::isSettled(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Forgetting the old look means a file that comes back is not compared with its
        // predecessor.
        lastLook_.erase(path);
        return false;
    }
    bool ready = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            const Look now{static_cast<long long>(st.st_size),
                           static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
            auto it = lastLook_.find(path);
            // A file that nobody touched for a while counts as looked at back then, so a
            // store of settled files needs no second look.
            struct timespec clock {};
            ::clock_gettime(CLOCK_REALTIME, &clock);
            const long long nowNs = static_cast<long long>(clock.tv_sec) * 1000000000LL + clock.tv_nsec;
            // A modification time in the future gives a negative difference, so such a file needs
            // two equal looks.
            const bool settled = nowNs - now.mtimeNs >= kSettledNs;
            ready = settled || (it != lastLook_.end() && it->second == now);
            lastLook_[path] = now;
        }
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return ready;
}

bool FileReadiness::waitUntilReady(const QString& path, std::chrono::milliseconds limit,
                                   std::chrono::milliseconds poll) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        // Looking before testing the deadline gives even a zero limit one look.
        if (isSettled(path)) return true;
        if (!QFile::exists(path) || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(poll);
    }
}

}  // namespace qv
