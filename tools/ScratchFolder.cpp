/*
 * Creates a uniquely named folder at construction and deletes it at destruction; an empty path_
 * marks an object that owns nothing, after a failure or a move.
 */
#include "tools/ScratchFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace qv {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(const fs::path& appFolder) : temp_(appFolder / "Temp") {
    std::error_code ec;
    fs::create_directories(temp_, ec);
    if (ec) {
        error_ = "Cannot create " + temp_.string() + ": " + ec.message();
        return;
    }
    std::string pattern = (temp_ / "run-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        error_ = "Cannot create a scratch folder in " + temp_.string() + ": " + std::strerror(errno);
        return;
    }
    path_ = name.data();
}

// Emptying the source's path_ keeps its destructor from deleting the folder now owned here.
ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : temp_(std::move(other.temp_)), path_(std::exchange(other.path_, {})), error_(std::move(other.error_)) {}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept {
    if (this != &other) {
        // The folder held so far must go before path_ is overwritten, or nothing would delete it.
        remove();
        temp_ = std::move(other.temp_);
        path_ = std::exchange(other.path_, {});
        error_ = std::move(other.error_);
    }
    return *this;
}

ScratchFolder::~ScratchFolder() { remove(); }

void ScratchFolder::remove() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
    // Fails, as intended, while another run still has its folder there.
    fs::remove(temp_, ec);
    path_.clear();
}

}  // namespace qv
