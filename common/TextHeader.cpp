#include "common/TextHeader.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/ConsoleDialogs.h"

namespace qv {

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upperAscii(c);
    return out;
}

bool LineReader::next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = pos_;
    while (end < text_.size() && !isLineBreak(text_[end])) ++end;
    line = text_.substr(pos_, end - pos_);
    pos_ = end < text_.size() ? end + 1 : end;
    return true;
}

void LineReader::skipLine() {
    while (pos_ < text_.size() && !isLineBreak(text_[pos_])) ++pos_;
    if (pos_ < text_.size()) ++pos_;
}

LineKey readLineKey(std::string_view line, std::string_view punctuation, std::string_view stops,
                    std::string_view stopKey) {
    LineKey out;
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
        if (!stopKey.empty() && out.key == stopKey) break;
        const char c = line[i];
        if (stops.find(c) != std::string_view::npos) {
            out.stopped = true;
            ++i;
            break;
        }
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alnum || punctuation.find(c) != std::string_view::npos) out.key += upperAscii(c);
    }
    out.rest = line.substr(i);
    return out;
}

std::string keepChars(std::string_view s, std::string_view set) {
    std::string out;
    for (char c : s)
        if (set.find(c) != std::string_view::npos) out += c;
    return out;
}

std::string_view upTo(std::string_view s, std::string_view stops) {
    const std::size_t end = s.find_first_of(stops);
    return end == std::string_view::npos ? s : s.substr(0, end);
}

std::string_view skipBlanks(std::string_view s, bool tabs) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (tabs && s[i] == '\t'))) ++i;
    return s.substr(i);
}

std::optional<double> toNumber(std::string_view text) {
    const char* first = text.data();
    const char* last = first + text.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    // A second sign ("+-1") is not a number; from_chars would take "-1" after the first.
    if (first == last || *first == '+' || *first == '-') return std::nullopt;
    double v = 0;
    auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != last) return std::nullopt;
    return negative ? -v : v;
}

double numberOrOne(std::string_view text, std::string_view prefix) {
    if (auto v = toNumber(text)) return *v;
    SHOWMESSAGE(std::string(prefix) + "Unable to convert the string " + std::string(text) + " to a number");
    return 1.0;
}

std::optional<int32_t> roundToInt32(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    const double r = std::nearbyint(v);  // the default rounding mode: halves to even
    if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return static_cast<int32_t>(r);
}

int32_t roundedOrOne(double v, std::string_view text, std::string_view prefix) {
    if (auto r = roundToInt32(v)) return *r;
    SHOWMESSAGE(std::string(prefix) + "Unable to convert the string " + std::string(text) + " to a number");
    return 1;
}

std::string fixedText(double v, int decimals) {
    char buf[400];
    auto res = std::abs(v) < 1e15 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals)
                                  : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 8);
    return std::string(buf, res.ptr);
}

}  // namespace qv
