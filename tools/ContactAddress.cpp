#include "tools/ContactAddress.h"

#include <fstream>
#include <span>

#include "common/AtomicFileWrite.h"

namespace qv {

std::string contactAddress(const std::filesystem::path& appFolder) {
    const std::filesystem::path file = appFolder / kContactAddressFile;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && !ec) {
        const std::string line = std::string(kDefaultContactAddress) + "\n";
        // Another program of the suite may create it at the same moment: the file appears whole.
        writeFileAtomically(file.string(), {std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size())});
        return kDefaultContactAddress;
    }
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return kDefaultContactAddress;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return kDefaultContactAddress;
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace qv
