/*
 * Loads one block of a file into memory and pulls numbers out of it by text search. The public
 * functions lead to one routine that checks the range, reads the block, hands it to CsaBlock and
 * asks for entries by name. CsaBlock turns the bytes after an entry into a text of value
 * characters, and a converter parses the runs of that text into shared slots, from which the query
 * fills the caller's outputs. Every query reuses the slots, so they hold its values only until the
 * next one.
 */
#include "common/SiemensCsa.h"

#include <array>
#include <filesystem>
#include <vector>

#include "common/BoundedFile.h"
#include "common/ConsoleDialogs.h"
#include "common/NumberConversion.h"

namespace qv {

namespace {

// Characters of a value text: numbers, and the "*" and "p" of an acquisition matrix (64p*64).
bool isValueChar(uint8_t c) { return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '*' || c == 'p'; }
// Leaves out "*" and "p", so both end a number when a text is split: 64p gives 64.
bool isFloatChar(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int kMaxFloats = 6;
// Ends an entry's items in the block.
constexpr uint8_t kItemDelimiter = 0xCD;

// One read block and the number slots that its converters fill.
class CsaBlock {
public:
    CsaBlock(std::vector<uint8_t> bytes, std::string fileName)
        : b_(std::move(bytes)), n_(static_cast<int64_t>(b_.size())), fileName_(std::move(fileName)) {}

    // The last number in the text wins: "6 1000 " gives 1000. One that does not fit an int32
    // leaves i1 as it was, yet the result is still true.
    bool int1(const std::string& name, const std::string& vr, int32_t& i1) {
        entryName_ = name;
        if (!lastNumber(valueText(name, vr))) return false;
        if (auto v = roundToInt<int32_t>(slots_[1])) i1 = *v;
        return true;
    }

    // The outputs are written together or not at all: fewer than three runs give false and leave
    // f1..f3 alone.
    bool float3(const std::string& name, const std::string& vr, double& f1, double& f2, double& f3) {
        entryName_ = name;
        if (!numbers(valueText(name, vr), 3)) return false;
        f1 = slots_[1];
        f2 = slots_[2];
        f3 = slots_[3];
        return true;
    }

    // The rows-star-columns form of the acquisition matrix.
    bool int2PStar(const std::string& name, const std::string& vr, int32_t& i1, int32_t& i2) {
        entryName_ = name;
        const std::string t = valueText(name, vr);
        const size_t len = t.size();
        if (len < 4) return false;
        // Starts one before the last character, so a star at the very end is passed over. In
        // "64p*64 " the star is at index 3.
        size_t star = t.rfind('*', len - 2);
        if (star == std::string::npos) return false;
        std::string left;
        if (star > 0) {
            size_t k = star - 1;
            left = t[k];  // taken whatever it is: the "p" of 64p*64
            while (k > 0 && isDigit(t[k - 1])) left.insert(left.begin(), t[--k]);
        }
        std::string right;
        for (size_t k = star + 1; k + 1 < len && isDigit(t[k]); ++k) right += t[k];
        // For "64p*64 " this passes "64p 64": the p only ends the first run, giving 64 and 64.
        // When either side has no digits, there are fewer than two runs and the call fails.
        if (!numbers(left + " " + right, 2)) return false;
        auto r1 = roundToInt<int32_t>(slots_[1]);
        auto r2 = roundToInt<int32_t>(slots_[2]);
        if (r1) i1 = *r1;
        if (r2) i2 = *r2;
        return true;
    }

private:
    // 1-based position of the first match of p at or after s, or 0. A match followed by a
    // double quote is the name quoted inside the protocol text, not the entry.
    int64_t position(const std::string& p, int64_t s) const {
        const int64_t m = static_cast<int64_t>(p.size());
        // An empty pattern, a start below 1 or a block no longer than the pattern finds nothing.
        if (s < 1 || m < 1 || n_ - m < 1 || s > n_ - m) return 0;
        for (int64_t q = s; q <= n_ - m; ++q) {
            bool match = true;
            for (int64_t k = 0; k < m && match; ++k) match = b_[q - 1 + k] == static_cast<uint8_t>(p[k]);
            if (!match) continue;
            if (q < n_ - m && b_[q + m - 1] == '"') continue;
            return q;
        }
        return 0;
    }

    // The value characters after an entry's name and representation, runs separated by one
    // blank, up to the item delimiter.
    std::string valueText(const std::string& name, const std::string& vr) const {
        int64_t q = position(name, 1);
        if (q == 0) return {};
        if (!vr.empty()) {
            // Searching from the name's position keeps the representation of an earlier entry from
            // matching.
            q = position(vr, q);
            if (q == 0) return {};
        }
        std::string text;
        bool inRun = false;
        for (int64_t pos = q + static_cast<int64_t>(name.size()); pos < n_; ++pos) {
            // pos counts from 1 as position() does, while b_ counts from 0.
            const uint8_t c = b_[pos - 1];
            if (c == kItemDelimiter) break;
            if (isValueChar(c)) {
                text += static_cast<char>(c);
                inRun = true;
            } else if (inRun) {
                text += ' ';
                inRun = false;
            }
        }
        return text;
    }

    // The first count runs of float characters into slots 1..count.
    bool numbers(std::string text, int count) {
        // A count above kMaxFloats would write past the end of slots_.
        if (text.empty() || count < 1 || count > kMaxFloats) return false;
        // A run that cannot be parsed is reported, keeps this 1.0 and still counts towards count.
        for (int k = 1; k <= count; ++k) slots_[k] = 1.0;
        // The extra blank closes a run that reaches the end of the text; without it that number
        // would be lost.
        text += ' ';
        int k = 0;
        std::string run;
        for (char c : text) {
            if (isFloatChar(c)) {
                run += c;
                continue;
            }
            if (run.empty()) continue;
            ++k;
            if (auto v = parseDouble(run)) {
                slots_[k] = *v;
            } else {
                SHOWMESSAGE("Unable to interpret " + entryName_ + " in " +
                            std::filesystem::path(fileName_).filename().string());
            }
            run.clear();
            if (k == count) return true;
        }
        // Too few runs. Some slots may already be overwritten, so callers must not use them after
        // false.
        return false;
    }

    // The last run of float characters into slot 1.
    bool lastNumber(const std::string& text) {
        // Stays 1.0 when the run is not a number; unlike in numbers(), no message is shown and the
        // result is still true.
        slots_[1] = 1.0;
        if (text.empty()) return false;
        size_t end = text.size();
        while (end > 0 && !isFloatChar(text[end - 1])) --end;
        if (end == 0) return false;
        // In "6 1000 " end has stopped at 6 and begin goes back to 2, which cuts out "1000".
        size_t begin = end;
        while (begin > 0 && isFloatChar(text[begin - 1])) --begin;
        if (auto v = parseDouble(std::string_view(text).substr(begin, end - begin))) slots_[1] = *v;
        return true;
    }

    // Must stay declared before n_, whose initializer reads b_.size(): members are initialized in
    // the order of declaration.
    std::vector<uint8_t> b_;
    int64_t n_;
    std::string fileName_;
    // Set by each query before it converts, for the message in numbers().
    std::string entryName_;
    std::array<double, kMaxFloats + 1> slots_{};  // 1-based
};

}  // namespace

bool GETCSAIMAGEHEADERINFORAW(bool isDti, const std::string& fileName, int32_t start, int32_t length, int32_t& li1,
                              int32_t& li2, int32_t& li3, double& lf1, double& lf2, double& lf3) {
    if (length < 1 || start < 0) return false;
    BoundedFile file;
    if (file.open(fileName) != BoundedFile::OpenStatus::Ok) return false;
    // Widened before adding, since the sum of two int32 values could overflow. The file must be
    // longer than this end: start 100 and length 50 need at least 151 bytes.
    const uint64_t end = static_cast<uint64_t>(start) + static_cast<uint64_t>(length);
    if (!(file.size() > end)) return false;
    // Stays -1 when the entry is not found, which also makes the li1 > 0 test below fail.
    li1 = -1;
    li2 = li3 = 0;
    lf1 = lf2 = lf3 = 0.0;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (!file.seek(static_cast<uint64_t>(start)) || !file.read(bytes.data(), bytes.size())) return false;
    file.close();

    CsaBlock block(std::move(bytes), fileName);
    if (isDti) {
        bool found = block.int1("B_value", "IS", li1);
        // With a b-value of 0 no direction is looked up and it stays 0, 0, 0. A missing direction
        // ends the same way and does not change the result.
        if (li1 > 0) block.float3("DiffusionGradientDirection", "FD", lf1, lf2, lf3);
        return found;
    }
    bool found = block.int1("NumberOfImagesInMosaic", "US", li1);
    if (found) {
        // Both results are ignored: a missing matrix or normal leaves its zeros, and found still
        // speaks for the tile count alone.
        block.int2PStar("AcquisitionMatrixText", "SH", li2, li3);
        block.float3("SliceNormalVector", "FD", lf1, lf2, lf3);
    }
    return found;
}

bool GETCSAIMAGEHEADERINFODTI(const std::string& fileName, int32_t start, int32_t length, int32_t& bValue,
                              double& g1, double& g2, double& g3) {
    int32_t unused2 = 0, unused3 = 0;
    return GETCSAIMAGEHEADERINFORAW(true, fileName, start, length, bValue, unused2, unused3, g1, g2, g3);
}

bool GETCSAIMAGEHEADERINFO(const std::string& fileName, int32_t start, int32_t length, int32_t& mosaicSlices,
                           int32_t& mosaicX, int32_t& mosaicY, double& v1, double& v2, double& v3) {
    return GETCSAIMAGEHEADERINFORAW(false, fileName, start, length, mosaicSlices, mosaicX, mosaicY, v1, v2, v3);
}

}  // namespace qv
