#pragma once
// Siemens CSA image headers laid out as the scanner writes them ("SV10" form), for tests.
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

inline void appendInt32(std::string& s, uint32_t v) {
    for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// One entry: the name in 64 bytes, multiplicity, representation in 4 bytes, syngo type,
// item count and a marker, then each item with its 16-byte header and its text padded to
// four bytes. withDelimiter ends the entry with the 0xCD item delimiter.
inline std::string csaEntry(const std::string& name, const std::string& vr, const std::vector<std::string>& items,
                            bool withDelimiter = true) {
    std::string e = name;
    e.resize(64, '\0');
    appendInt32(e, items.empty() ? 0 : 1);
    std::string rep = vr;
    rep.resize(4, '\0');
    e += rep;
    appendInt32(e, 6);
    appendInt32(e, static_cast<uint32_t>(items.size()));
    appendInt32(e, 77);
    for (const auto& item : items) {
        const uint32_t len = static_cast<uint32_t>(item.size() + 1);
        appendInt32(e, len);
        appendInt32(e, len);
        appendInt32(e, 77);
        appendInt32(e, len);
        std::string data = item + '\0';
        while (data.size() % 4) data += '\0';
        e += data;
    }
    if (withDelimiter) appendInt32(e, 0xCD);
    return e;
}

inline std::string csaBlock(const std::vector<std::string>& entries) {
    std::string b = "SV10";
    appendInt32(b, 0x01020304);
    appendInt32(b, static_cast<uint32_t>(entries.size()));
    appendInt32(b, 77);
    for (const auto& e : entries) b += e;
    return b;
}

}  // namespace qv::test
