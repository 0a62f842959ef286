#pragma once
// Line, key and number tokenizer shared by the text-header readers (Interfile, Vista, AFNI,
// VoxBo, Sun VFF, Philips PAR). Every routine works on bytes already in memory and never
// reads past the view it is given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// No text header is anywhere near this long; the readers take at most this prefix of a file
// so that a header glued to gigabytes of voxels is never loaded whole.
inline constexpr std::size_t kTextHeaderLimit = std::size_t{16} << 20;

// Lines end at a carriage return or a line feed; the break character is skipped, so a CR LF
// pair yields an empty line. The last line counts even without a break after it.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // The next line without its break; false once the text is used up.
    bool next(std::string_view& line);
    // Skips the rest of the current line and one break character.
    void skipLine();
    bool atEnd() const { return pos_ >= text_.size(); }
    std::size_t position() const { return pos_; }
    void setPosition(std::size_t pos) { pos_ = pos < text_.size() ? pos : text_.size(); }
    std::string_view text() const { return text_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool isLineBreak(char c);
// a..z to A..Z and every other byte as it is, whatever the process locale. The desktop program
// runs in its user's locale, where std::toupper turns a Turkish "i" into a dotted capital and
// changes bytes of UTF-8 text.
char upperAscii(char c);
std::string upperAscii(std::string_view s);

// A line's key: its ASCII letters and digits and the characters of `punctuation`, upper-cased,
// collected from the start up to the first character of `stops` (which is skipped) or until
// the key equals `stopKey`. Other characters are dropped.
struct LineKey {
    std::string key;
    std::string_view rest;  // what follows the character that ended the key
    bool stopped = false;   // a stop character ended the key
};
LineKey readLineKey(std::string_view line, std::string_view punctuation, std::string_view stops,
                    std::string_view stopKey = {});

// The characters of `s` that belong to `set`, in their order.
std::string keepChars(std::string_view s, std::string_view set);
// `s` up to (not including) its first character from `stops`.
std::string_view upTo(std::string_view s, std::string_view stops);
// `s` without leading blanks (and tabs when `tabs`).
std::string_view skipBlanks(std::string_view s, bool tabs = false);

// Characters that may make up a number in a header.
inline constexpr std::string_view kNumberChars = "+-.0123456789Ee";

// The whole text as a decimal number with "." whatever the locale (parseDouble), or 1 with "Unable to convert the string <text> to a number" (after `prefix`)
// shown for a text that is not one.
double numberOrOne(std::string_view text, std::string_view prefix = {});

// Nearest int32, halves to the even neighbour; a value out of range is reported like an
// unconvertible `text` and read as 1.
int32_t roundedOrOne(double v, std::string_view text, std::string_view prefix = {});

}  // namespace qv
