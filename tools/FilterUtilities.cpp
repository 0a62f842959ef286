/*
 * Pauses the calling thread and probes whether a file opens read-write and can be locked.
 */
#include "tools/FilterUtilities.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace qv {

void DELAY(float seconds) {
    const double ms = std::nearbyint(static_cast<double>(seconds) * 1000.0);
    // 0.0004 seconds rounds to 0 ms and, like a negative value, returns without sleeping.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(ms)));
}

bool ISFILEREADY(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // LOCK_NB makes a lock held elsewhere fail at once.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);  // closing releases the lock
    return locked;
}

}  // namespace qv
