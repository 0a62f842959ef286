#pragma once
// File copies without starting cp. A destination is written under a temporary name beside
// it and renamed into place once its size is checked, so no reader (the staging sorter, a
// viewer) ever sees half a file, and a failed copy leaves the destination as it was.
#include <filesystem>
#include <string>

namespace qv {

// Copies one file as "cp -a" does: a symbolic link is copied as the link, a regular file
// keeps its permission bits and modification time. Replaces an existing destination file.
bool copyFilePreserving(const std::filesystem::path& from, const std::filesystem::path& to,
                        std::string* error = nullptr);

// Puts from in the place of to and removes from: a rename on one file system, otherwise a
// checked copy first. The source is removed only after the destination is complete.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string* error = nullptr);

}  // namespace qv
