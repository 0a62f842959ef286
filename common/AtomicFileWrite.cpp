/*
 * Puts complete files under their final names by building them under temporary names in the same
 * folder first. writeFileAtomically does the whole job: exclusive creation, writing, close,
 * rename, and removal on failure. copyToHiddenBeside stops one step earlier: it fills and checks a
 * file made by reserveHiddenBeside and leaves the final rename or link to its caller. System
 * errors are saved as they occur and turned into text for the caller.
 */
#include "common/AtomicFileWrite.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <system_error>

namespace qv {

namespace {

std::string errnoText(int err) { return std::generic_category().message(err); }

// A name unlikely to be taken; O_EXCL settles the rare clash. It does not end in ".dcm",
// so the staging sorter leaves it alone while it grows.
std::string temporaryName(const std::string& folder, unsigned attempt) {
    // One generator per thread, seeded at its first use, so concurrent calls need no lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return folder + ".qvtmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + "-" +
           std::to_string(generator() & 0xFFFFFFFFu);
}

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write() may take fewer bytes than offered, so the loop goes on with the rest.
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

std::string writeFileAtomically(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts) {
    if (path.empty() || path.back() == '/') return "no file name";
    // The folder keeps its slash: "in/a.dcm" gives "in/", while a bare "a.dcm" gives an empty
    // folder and so the current directory.
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);

    std::string temp;
    int fd = -1;
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temporaryName(folder, attempt);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name is worth another attempt; any other error ends the search at once.
        if (fd < 0 && errno != EEXIST) return errnoText(errno);
    }
    if (fd < 0) return "no free temporary name";

    int err = 0;
    for (auto part : parts) {
        if (!writeAll(fd, part)) {
            // Saved now, because the close() and unlink() below may overwrite errno.
            err = errno;
            break;
        }
    }
    // close() is where some file systems report a full disk.
    if (::close(fd) != 0 && err == 0) err = errno;
    // Reached with err still 0 only if every write and the close succeeded, so an incomplete file
    // never replaces the target.
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return errnoText(err);
    }
    return {};
}

std::filesystem::path reserveHiddenBeside(const std::filesystem::path& target, const std::string& tag) {
    // For target "in/a.dcm" and tag "part" the pattern is "in/.a.dcm.part-XXXXXX". mkostemp fills
    // in the six X's within this string, so name holds the real path afterwards.
    std::string name = (target.parent_path() / ("." + target.filename().string() + "." + tag + "-XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return {};
    ::close(fd);
    return name;
}

std::filesystem::path copyToHiddenBeside(const std::filesystem::path& source, const std::filesystem::path& target,
                                         std::string* error) {
    namespace fs = std::filesystem;
    auto fail = [error](const std::string& text) {
        if (error) *error = text;
        return fs::path();
    };
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return fail("File not found: " + source.string());
    const auto size = fs::file_size(source, ec);
    if (ec) return fail("Cannot read " + source.string() + ": " + ec.message());
    // Size and time are taken before the copy, to be checked and applied after it.
    const auto modified = fs::last_write_time(source, ec);
    if (ec) return fail("Cannot read " + source.string() + ": " + ec.message());

    const fs::path temporary = reserveHiddenBeside(target, "part");
    if (temporary.empty()) return fail("Cannot write in " + target.parent_path().string() + ": " + errnoText(errno));
    auto cleanUp = [&](const std::string& text) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return fail(text);
    };
    // The reserved file already exists, so without overwrite_existing the copy would be refused.
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
    if (ec) return cleanUp("Cannot copy " + source.string() + " to " + target.string() + ": " + ec.message());
    fs::permissions(temporary, fs::status(source).permissions(), ec);
    // Set after the content is copied, since writing would give the file a new time.
    if (!ec) fs::last_write_time(temporary, modified, ec);
    if (ec) return cleanUp("Cannot set the attributes of " + target.string() + ": " + ec.message());
    if (fs::file_size(temporary, ec) != size || ec)
        return cleanUp("Incomplete copy of " + source.string() + " to " + target.string());
    return temporary;
}

}  // namespace qv
