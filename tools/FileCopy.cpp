/*
 * Puts a copied or moved file at its destination by way of a temporary sibling and a rename.
 * copyFilePreserving examines the source without following links: a link is recreated, a regular
 * file goes through copyRegular and other kinds are refused. replaceFile tries a plain rename and
 * falls back on copyRegular between file systems. fail stores the optional error text and yields
 * false, so a failing branch can return it directly.
 */
#include "tools/FileCopy.h"

#include "common/AtomicFileWrite.h"

#include <cerrno>
#include <cstring>

namespace qv {

namespace fs = std::filesystem;

namespace {

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

fs::path reserveTemporaryName(const fs::path& target, std::string* error) {
    fs::path name = reserveHiddenBeside(target, "part");
    if (name.empty()) fail(error, "Cannot write in " + target.parent_path().string() + ": " + std::strerror(errno));
    return name;
}

// Copies a regular file with its attributes to a temporary name and renames it over to.
bool copyRegular(const fs::path& from, const fs::path& to, std::string* error) {
    // The copy lies in the folder of the destination, so the rename stays within one file system.
    const fs::path temporary = copyToHiddenBeside(from, to, error);
    if (temporary.empty()) return false;
    std::error_code ec;
    fs::rename(temporary, to, ec);
    if (!ec) return true;
    fs::remove(temporary, ec);
    return fail(error, "Cannot replace " + to.string() + ": " + ec.message());
}

}  // namespace

bool copyFilePreserving(const fs::path& from, const fs::path& to, std::string* error) {
    std::error_code ec;
    auto status = fs::symlink_status(from, ec);
    if (ec || !fs::exists(status)) return fail(error, "File not found: " + from.string());
    // The name itself is examined: a link that points to a folder is not a folder here and is
    // replaced.
    if (fs::is_directory(fs::symlink_status(to, ec)))
        return fail(error, "Cannot replace the folder " + to.string() + " by a file");
    if (fs::is_symlink(status)) {
        fs::path temporary = reserveTemporaryName(to, error);
        if (temporary.empty()) return false;
        // A symbolic link cannot be created over an existing name, so the reserved one is freed
        // first.
        fs::remove(temporary, ec);
        if (!ec) fs::copy_symlink(from, temporary, ec);
        if (!ec) fs::rename(temporary, to, ec);
        if (ec) {
            // A separate code keeps ec, which the message still needs.
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return fail(error, "Cannot copy the link " + from.string() + " to " + to.string() + ": " + ec.message());
        }
        return true;
    }
    if (!fs::is_regular_file(status)) return fail(error, "Not a file: " + from.string());
    return copyRegular(from, to, error);
}

bool replaceFile(const fs::path& from, const fs::path& to, std::string* error) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(from, ec)))
        return fail(error, "File not found: " + from.string());
    fs::rename(from, to, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link)
        return fail(error, "Cannot replace " + to.string() + ": " + ec.message());
    if (!copyRegular(from, to, error)) return false;
    fs::remove(from, ec);
    return true;
}

}  // namespace qv
