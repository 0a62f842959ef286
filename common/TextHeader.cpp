/*
 * Cuts header text into lines, keys and numbers, mostly as views instead of copies. LineReader
 * moves one position through the text, readLineKey splits a line into an upper-cased key and the
 * remainder, and the number helpers fall back to 1 with a message. The views point into the
 * caller's bytes, which must outlive them.
 */
#include "common/TextHeader.h"

#include "common/ConsoleDialogs.h"
#include "common/NumberConversion.h"

namespace qv {

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upperAscii(c);
    return out;
}

// A break at the very end adds no empty line: "a\n" yields only "a". On false, line keeps its
// former value.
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
        // Tested before the next character is read, so that character stays in rest. stopKey must
        // be given in upper case, as key is.
        if (!stopKey.empty() && out.key == stopKey) break;
        const char c = line[i];
        // Stops win over punctuation. With ";=" as stops, "size=256 256;" gives the key SIZE and
        // the rest "256 256;".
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

double numberOrOne(std::string_view text, std::string_view prefix) {
    if (auto v = parseDouble(text)) return *v;
    SHOWMESSAGE(std::string(prefix) + "Unable to convert the string " + std::string(text) + " to a number");
    return 1.0;
}

// Only v is rounded; text serves the message alone.
int32_t roundedOrOne(double v, std::string_view text, std::string_view prefix) {
    if (auto r = roundToInt<int32_t>(v)) return *r;
    SHOWMESSAGE(std::string(prefix) + "Unable to convert the string " + std::string(text) + " to a number");
    return 1;
}

}  // namespace qv
