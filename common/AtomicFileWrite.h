#pragma once
// Replacing a file so that no reader ever sees it half written: the bytes go to a hidden
// temporary file in the same folder, which is renamed over the target once complete. The
// staging sorter and the outside tools poll folders, so a partly written image must never
// carry the final name.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>

namespace qv {

// Writes the parts one after the other as the file `path`, replacing any file of that
// name. Returns an empty text on success, else why it failed; on failure the temporary
// file is removed and an existing file of that name is left as it was.
std::string writeFileAtomically(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts);

// Creates an empty file under a unique hidden name beside `target`, ".<name>.<tag>-XXXXXX",
// which never ends like the target (a staged ".dcm" must not be picked up half written).
// Returns its path, or an empty path with errno set.
std::filesystem::path reserveHiddenBeside(const std::filesystem::path& target, const std::string& tag);

// Copies the regular file source, with its permission bits and modification time, to a new
// hidden name beside target (as above) and checks the copy's size. Returns that name for the
// caller to rename or link, or an empty path, with why in error and nothing left behind.
std::filesystem::path copyToHiddenBeside(const std::filesystem::path& source, const std::filesystem::path& target,
                                         std::string* error = nullptr);

}  // namespace qv
