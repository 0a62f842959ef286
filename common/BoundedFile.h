#pragma once
// Read-only access to one file (or one in-memory image of a file) through a window of at
// most a fixed number of bytes, with 64-bit sizes and offsets. Every read either delivers
// all the bytes asked for or fails without moving; nothing is ever read past the end, so a
// header reader can trust lengths taken from a hostile file only after asking.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class BoundedFile {
public:
    enum class OpenStatus { Ok, Missing, IoError };

    // Header readers read a few kilobytes; one window read serves a whole header.
    static constexpr std::size_t kDefaultWindow = 65535;

    explicit BoundedFile(std::size_t window = kDefaultWindow);
    ~BoundedFile();
    BoundedFile(const BoundedFile&) = delete;
    BoundedFile& operator=(const BoundedFile&) = delete;

    // Opens read-only and takes the size once. Missing: no such file; IoError: it exists
    // but cannot be opened or read (errorText() says why).
    OpenStatus open(const std::string& path);
    // Serves the given bytes as if they were the file (an inflated data set, say).
    void openBuffer(std::vector<uint8_t> bytes);
    void close();

    bool isOpen() const { return fd_ >= 0 || inMemory_; }
    uint64_t size() const { return size_; }
    uint64_t position() const { return pos_; }
    // Bytes left from the position to the end.
    uint64_t remaining() const { return pos_ <= size_ ? size_ - pos_ : 0; }
    // True when [offset, offset + length) lies inside the file, without overflow.
    bool contains(uint64_t offset, uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

    // Moves to an offset in [0, size]; false (and no move) beyond the end.
    bool seek(uint64_t offset);
    bool skip(uint64_t count) { return count <= remaining() && seek(pos_ + count); }
    // Copies n bytes at the position and moves past them; false (and no move) when they
    // run past the end or the file cannot be read.
    bool read(void* dst, std::size_t n);
    // The n bytes at the position without moving, valid until the next call; nullptr
    // when they run past the end, cannot be read, or n exceeds the window.
    const uint8_t* peek(std::size_t n);

    // Set once a read of the file itself failed (not for reads past the end).
    bool ioFailed() const { return ioFailed_; }
    const std::string& errorText() const { return error_; }

private:
    bool load(uint64_t start);  // one read of the window at start

    std::size_t window_;
    int fd_ = -1;
    bool inMemory_ = false;
    std::vector<uint8_t> memory_;
    std::unique_ptr<uint8_t[]> cache_;  // allocated once, never zero-filled
    uint64_t cacheStart_ = 0;
    std::size_t cacheSize_ = 0;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
    bool ioFailed_ = false;
    std::string error_;
};

}  // namespace qv
