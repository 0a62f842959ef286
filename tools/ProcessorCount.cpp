/*
 * Counts processors in two ways: sysconf gives the logical ones, and the text of a cpuinfo file
 * gives the physical cores. For the latter, READFILECONTENTS yields lines, BEGINSWITH picks those
 * of interest, PARSELASTINT32 takes the number at their end, and physicalCountOfLines counts the
 * distinct cores. The functions keep no state between calls.
 */
#include "tools/ProcessorCount.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace qv {

uint32_t TNumCPULib::GETLOGICALCPUCOUNT() { return GETLOGICALCPUCOUNTLINUX(); }

uint32_t TNumCPULib::GETLOGICALCPUCOUNTLINUX() {
    return static_cast<uint32_t>(::sysconf(GETAPPROPRIATESYSCONFNUMBER()));
}

// _SC_NPROCESSORS_ONLN, processors online, not _SC_NPROCESSORS_CONF (83), those configured.
int32_t TNumCPULib::GETAPPROPRIATESYSCONFNUMBER() { return _SC_NPROCESSORS_ONLN; }

uint32_t TNumCPULib::GETPHYSICALCPUCOUNT() { return GETPHYSICALCPUCOUNTLINUX(); }

uint32_t TNumCPULib::GETPHYSICALCPUCOUNTLINUX(const std::string& cpuinfoPath) {
    std::vector<std::string> lines;
    // If the file cannot be opened, lines stays empty and the count is 1.
    READFILECONTENTS(cpuinfoPath, lines);
    return physicalCountOfLines(lines);
}

// A "processor" line opens a new block, so the previous one is stored only when the next begins,
// and the last one after the loop. Four processors with core ids 0, 1, 0, 1 in package 0 give the
// pairs 0:0 and 1:0, hence 2. Without any lines the single entry 0:0 remains.
uint32_t TNumCPULib::physicalCountOfLines(const std::vector<std::string>& lines) {
    std::vector<TLogicalProcessor> found;
    uint32_t processor = 0, core = 0, package = 0;
    bool first = true;
    for (const auto& line : lines) {
        if (BEGINSWITH(line, "processor", false, 1)) {
            if (first) first = false;
            else found.push_back(TLogicalProcessor::CREATE(processor, core, package));
            processor = static_cast<uint32_t>(PARSELASTINT32(line, 0));
        } else if (BEGINSWITH(line, "core id", false, 1) || BEGINSWITH(line, "cpu number", false, 1)) {
            core = static_cast<uint32_t>(PARSELASTINT32(line, 0));
        } else if (BEGINSWITH(line, "physical id", false, 1)) {
            package = static_cast<uint32_t>(PARSELASTINT32(line, 0));
        }
    }
    found.push_back(TLogicalProcessor::CREATE(processor, core, package));
    std::set<std::string> distinct;
    for (const auto& p : found)
        distinct.insert(std::to_string(p.PHYSICALPROCESSORNUMBER) + ":" + std::to_string(p.PHYSICALPACKAGENUMBER));
    return static_cast<uint32_t>(distinct.size());
}

// Empty pieces are kept: "a  b" split at blanks gives "a", "" and "b". The loop runs one past the
// end to close the last piece; an empty text has no pieces.
TNUMCPULIBSTRINGARRAY TNumCPULib::SPLITSTRING(std::string_view text, char delimiter) {
    TNUMCPULIBSTRINGARRAY pieces;
    if (text.empty()) return pieces;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == delimiter) {
            pieces.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    return pieces;
}

namespace {

// Strips blanks, tabs and other control characters, whose codes are all at or below that of the
// blank.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

// For "core id\t\t: 3" this is "3". A text that ends in a blank gives an empty string, since its
// last piece is empty.
std::string TNumCPULib::PARSELASTSTRING(std::string_view text) {
    const auto pieces = SPLITSTRING(text, ' ');
    return std::string(trimmed(pieces.empty() ? text : std::string_view(pieces.back())));
}

int32_t TNumCPULib::PARSELASTINT32(std::string_view text, int32_t fallback) {
    std::string piece = PARSELASTSTRING(text);
    // Lower case lets "0X" pass for the prefix as well.
    for (auto& c : piece) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (piece.starts_with("0x")) {
        // Hexadecimal: every "0x" is a marker, so a second one inside makes the piece no number.
        const std::string_view digits = std::string_view(piece).substr(2);
        uint32_t value = 0;
        // Eight digits fill 32 bits. The bits are then read as signed, so "0xffffffff" gives -1.
        if (digits.empty() || digits.size() > 8) return fallback;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (ec != std::errc() || end != digits.data() + digits.size()) return fallback;
        return static_cast<int32_t>(value);
    }
    std::string_view digits = piece;
    // from_chars accepts a minus sign but no plus sign. Trailing characters or a value outside 32
    // bits give the fallback.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return fallback;
    return value;
}

// start counts from 1: "abcd" begins with "cd" at start 3.
bool TNumCPULib::BEGINSWITH(std::string_view text, std::string_view prefix, bool ignoreCase, int32_t start) {
    if (prefix.empty() || start < 1) return false;
    const size_t from = static_cast<size_t>(start - 1);
    // The first test keeps the unsigned subtraction from wrapping around.
    if (from > text.size() || text.size() - from < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[from + i], b = prefix[i];
        if (ignoreCase) {
            a = static_cast<char>(std::tolower(static_cast<unsigned char>(a)));
            b = static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
        }
        if (a != b) return false;
    }
    return true;
}

void TNumCPULib::READFILECONTENTS(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    // The list is cleared only once the file is open, so a failed open leaves it untouched.
    lines.clear();
    std::ostringstream all;
    all << in.rdbuf();
    std::istringstream text(all.str());
    std::string line;
    while (std::getline(text, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
}

}  // namespace qv
