#pragma once
// Text values of a DICOM data set (PN, LO, SH, ST, LT, UT) decoded to UTF-8 by the character
// sets that its Specific Character Set (0008,0005) names: the single-byte sets, UTF-8, GB18030
// and GBK, and the ISO 2022 code extensions with their escape sequences (Japanese, Korean,
// Chinese). The conversions are the system's iconv.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The characters that the header reader keeps of a text value (set A); every other byte reads
// as a blank. Besides ASCII it names four Latin-1 bytes, kept as they are by the readings that
// do not decode.
constexpr bool isDicomTextByte(uint8_t c) {
    if (c >= '0' && c <= '9') return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    switch (c) {
        case ' ': case '!': case '#': case '$': case '&': case '(': case ')': case '*': case '+': case ',':
        case '-': case '.': case '/': case ':': case ';': case '@': case '\\': case '^': case '_': case '~':
        case 0xB2: case 0xE0: case 0xE8: case 0xE9:
            return true;
        default:
            return false;
    }
}

// A person name keeps "=" between its component groups (alphabetic, ideographic, phonetic).
enum class DicomTextKind { Text, PersonName };

// The repertoires of one data set, as its (0008,0005) names them.
class SpecificCharacterSet {
public:
    // No (0008,0005): the default repertoire, bytes above 127 read as Latin-1, as most peers do.
    SpecificCharacterSet() = default;
    // The element's value as written ("ISO_IR 100", "\ISO 2022 IR 87", "ISO_IR 192", ...). A term
    // that DICOM does not define reads as no character set.
    explicit SpecificCharacterSet(std::string_view value);

    // The value names UTF-8 (ISO_IR 192).
    bool isUtf8() const;

    // Graphic character sets as ISO 2022 designates them; G0 holds the bytes below 128 (the
    // two-byte sets as pairs), G1 the bytes above.
    enum class Graphic : uint8_t {
        None, Ascii, JisRoman, JisX0208, JisX0212,
        Latin1, Latin2, Latin3, Latin4, Cyrillic, Arabic, Greek, Hebrew, Latin5, Latin9, Thai,
        JisKatakana, KsX1001, Gb2312,
    };

private:
    friend std::string decodeDicomText(std::string_view raw, const SpecificCharacterSet& set, DicomTextKind kind);

    // Without code extensions one iconv encoding reads the whole value (none: the default).
    const char* encoding_ = nullptr;
    bool codeExtensions_ = false;
    // With code extensions: the designations at the start of a value, of a line and of a
    // person name's component.
    Graphic initialG0_ = Graphic::Ascii;
    Graphic initialG1_ = Graphic::None;
};

// A text value's bytes as UTF-8, pad and all. ASCII characters outside set A and every control
// character (C0, DEL, C1, line and paragraph separators) read as blanks, so that the text never
// holds a NUL or a line break; a person name keeps its "=". Bytes that the named character set
// does not decode (or an unknown escape sequence) make the whole value read as Latin-1, one
// character per byte, so that two different values never read alike. Never throws.
std::string decodeDicomText(std::string_view raw, const SpecificCharacterSet& set, DicomTextKind kind);

}  // namespace qv
