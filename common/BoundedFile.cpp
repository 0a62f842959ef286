/*
 * Serves bytes from a file descriptor through one cached window, or from a buffer held in memory,
 * behind the same position and bounds checks. Small reads go through peek, which calls load when
 * the window does not cover them; reads larger than the window go straight to the caller's memory.
 * A failed read of the file sets ioFailed_, which blocks further file reads until close() or a new
 * open.
 */
#include "common/BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qv {

namespace {

// pread until n bytes or the end; -1 on an error.
ssize_t preadFully(int fd, uint8_t* dst, std::size_t n, uint64_t offset) {
    // pread takes its own offset, so the descriptor's file position plays no part.
    std::size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(fd, dst + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

// A window of zero becomes one byte, so that peek can still serve something.
BoundedFile::BoundedFile(std::size_t window) : window_(window == 0 ? 1 : window) {}

BoundedFile::~BoundedFile() { close(); }

BoundedFile::OpenStatus BoundedFile::open(const std::string& path) {
    // Resets all state first, so a failed open leaves a closed object with size 0 and only the
    // error details set.
    close();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int err = errno;
        error_ = path + ": " + std::strerror(err);
        if (err == ENOENT || err == ENOTDIR) return OpenStatus::Missing;
        ioFailed_ = true;
        return OpenStatus::IoError;
    }
    struct stat st {};
    // Opening a folder read-only can succeed, so it has to be turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        error_ = path + (S_ISDIR(st.st_mode) ? ": is a folder" : ": cannot take its size");
        ::close(fd);
        ioFailed_ = true;
        return OpenStatus::IoError;
    }
    fd_ = fd;
    size_ = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return OpenStatus::Ok;
}

void BoundedFile::openBuffer(std::vector<uint8_t> bytes) {
    close();
    memory_ = std::move(bytes);
    inMemory_ = true;
    size_ = memory_.size();
}

void BoundedFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    inMemory_ = false;
    memory_.clear();
    cacheStart_ = 0;
    // The cache memory is kept for the next file; a size of 0 marks its old bytes as stale.
    cacheSize_ = 0;
    size_ = 0;
    pos_ = 0;
    ioFailed_ = false;
    error_.clear();
}

bool BoundedFile::seek(uint64_t offset) {
    if (!isOpen() || offset > size_) return false;
    pos_ = offset;
    return true;
}

bool BoundedFile::load(uint64_t start) {
    // The window starts at the position asked for and stops at the end of the file: with size
    // 100000 and start 70000, the default window reads 30000 bytes.
    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(window_, size_ - start));
    if (!cache_) cache_ = std::make_unique_for_overwrite<uint8_t[]>(window_);
    ssize_t got = preadFully(fd_, cache_.get(), want, start);
    if (got < 0 || static_cast<std::size_t>(got) < want) {
        // A file that shrank under us counts as unreadable, never as shorter data.
        ioFailed_ = true;
        error_ = got < 0 ? std::string(std::strerror(errno)) : "file shorter than its size";
        cacheSize_ = 0;
        return false;
    }
    cacheStart_ = start;
    cacheSize_ = want;
    return true;
}

const uint8_t* BoundedFile::peek(std::size_t n) {
    if (!isOpen() || !contains(pos_, n)) return nullptr;
    if (inMemory_) return memory_.data() + pos_;
    if (n > window_ || ioFailed_) return nullptr;
    // Bytes partly outside the window cause a reload from pos_. As n is at most window_ and lies
    // inside the file, the new window covers all of it.
    if (pos_ < cacheStart_ || pos_ + n > cacheStart_ + cacheSize_) {
        if (!load(pos_)) return nullptr;
    }
    return cache_.get() + (pos_ - cacheStart_);
}

bool BoundedFile::read(void* dst, std::size_t n) {
    if (!isOpen() || !contains(pos_, n)) return false;
    if (n == 0) return true;
    auto* out = static_cast<uint8_t*>(dst);
    // In-memory data takes this path at any length, since peek applies the window limit only to
    // files.
    if (n <= window_ || inMemory_) {
        const uint8_t* p = peek(n);
        if (!p) return false;
        std::memcpy(out, p, n);
        pos_ += n;
        return true;
    }
    if (ioFailed_) return false;
    ssize_t got = preadFully(fd_, out, n, pos_);
    if (got < 0 || static_cast<std::size_t>(got) < n) {
        ioFailed_ = true;
        error_ = got < 0 ? std::string(std::strerror(errno)) : "file shorter than its size";
        return false;
    }
    // Moved only after a full read, so a failure leaves the position as it was, though dst may be
    // partly filled.
    pos_ += n;
    return true;
}

}  // namespace qv
