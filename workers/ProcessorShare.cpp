/*
 * Hands out leases that each stand for one processor, either by locking a file in a shared folder
 * or by counting up to a fixed number. Taking a lease never blocks; waiting is a loop of such
 * attempts. A lease gives its processor back when it is destroyed, and moving it passes that duty
 * on.
 */
#include "workers/ProcessorShare.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "perfusion/SlabHandOff.h"

namespace qv {

namespace {

std::string lockPath(const std::string& folder, int32_t k) { return folder + "/" + processorLockName(k); }

}  // namespace

// The source is left with -1 and a null pointer, so its destructor releases nothing.
ProcessorLease::ProcessorLease(ProcessorLease&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), countedIn_(std::move(other.countedIn_)) {}

ProcessorLease& ProcessorLease::operator=(ProcessorLease&& other) noexcept {
    if (this != &other) {
        // Takes over the current holding and releases it at the end of this block, after the new
        // one is in place.
        ProcessorLease old(std::move(*this));
        fd_ = std::exchange(other.fd_, -1);
        countedIn_ = std::move(other.countedIn_);
    }
    return *this;
}

ProcessorLease::~ProcessorLease() {
    // Closing the file releases its lock.
    if (fd_ >= 0) ::close(fd_);
    if (countedIn_) --*countedIn_;
}

ProcessorShare::ProcessorShare(int threads) : processors_(std::max(threads, 1)), taken_(std::make_shared<std::atomic<int>>(0)) {}

ProcessorShare ProcessorShare::lentIn(const std::string& folder) {
    // Counting stops at the first gap: files 0, 1 and 3 give two processors.
    int32_t count = 0;
    while (::access(lockPath(folder, count).c_str(), F_OK) == 0) ++count;
    if (count == 0) return ProcessorShare(1);
    ProcessorShare share;
    share.folder_ = folder;
    share.processors_ = count;
    return share;
}

std::optional<ProcessorLease> ProcessorShare::tryTakeOne() const {
    ProcessorLease lease;
    if (folder_.empty()) {
        for (int taken = *taken_; taken < processors_;) {
            // A failed exchange reloads taken, so the loop condition tests the limit again before
            // the next try.
            if (taken_->compare_exchange_weak(taken, taken + 1)) {
                lease.countedIn_ = taken_;
                return lease;
            }
        }
        return std::nullopt;
    }
    for (int32_t k = 0; k < processors_; ++k) {
        // A flock lock belongs to the open file, not the process, so opening anew each time makes
        // threads of one worker exclude each other too.
        const int fd = ::open(lockPath(folder_, k).c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lease.fd_ = fd;
            return lease;
        }
        ::close(fd);
    }
    return std::nullopt;
}

ProcessorLease ProcessorShare::waitForOne() const {
    for (;;) {
        if (std::optional<ProcessorLease> lease = tryTakeOne()) return std::move(*lease);
        // Another worker ends within moments; its processors are then free.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace qv
