/*
 * Creates a uniquely named folder under the system's temporary directory, removes it when the
 * object goes, and reads and writes whole files as raw bytes.
 */
#include "support/FreshFolder.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace qv::test {

FreshFolder::FreshFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
}

FreshFolder::~FreshFolder() {
    // The error_code form keeps the destructor from throwing; a failed removal goes unreported.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened reads as an empty string.
std::string readWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeWholeFile(const std::filesystem::path& file, const std::string& contents) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << contents;
}

}  // namespace qv::test
