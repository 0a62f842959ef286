#include "common/DicomCharacterSet.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qv {

namespace {

using Graphic = SpecificCharacterSet::Graphic;

constexpr uint8_t kEsc = 0x1B;

enum class TermKind {
    SingleByte,     // "ISO_IR n": one set, or the first of code extensions
    MultiByte,      // UTF-8, GB18030, GBK: never extended
    CodeExtension,  // "ISO 2022 IR n": read set by set, following the escape sequences
};

// A defined term, written without blanks, "_" and "-" and in upper case, so that "ISO_IR 100",
// "ISO-IR 100" and "ISO_IR100" read alike.
struct DefinedTerm {
    const char* term;
    TermKind kind;
    const char* encoding;  // iconv's name for the value without code extensions; null: default
    Graphic g0;            // the designations the term makes with code extensions
    Graphic g1;
};

constexpr DefinedTerm kTerms[] = {
    {"ISOIR6", TermKind::SingleByte, nullptr, Graphic::Ascii, Graphic::None},
    {"ISOIR100", TermKind::SingleByte, "ISO-8859-1", Graphic::Ascii, Graphic::Latin1},
    {"ISOIR101", TermKind::SingleByte, "ISO-8859-2", Graphic::Ascii, Graphic::Latin2},
    {"ISOIR109", TermKind::SingleByte, "ISO-8859-3", Graphic::Ascii, Graphic::Latin3},
    {"ISOIR110", TermKind::SingleByte, "ISO-8859-4", Graphic::Ascii, Graphic::Latin4},
    {"ISOIR144", TermKind::SingleByte, "ISO-8859-5", Graphic::Ascii, Graphic::Cyrillic},
    {"ISOIR127", TermKind::SingleByte, "ISO-8859-6", Graphic::Ascii, Graphic::Arabic},
    {"ISOIR126", TermKind::SingleByte, "ISO-8859-7", Graphic::Ascii, Graphic::Greek},
    {"ISOIR138", TermKind::SingleByte, "ISO-8859-8", Graphic::Ascii, Graphic::Hebrew},
    {"ISOIR148", TermKind::SingleByte, "ISO-8859-9", Graphic::Ascii, Graphic::Latin5},
    {"ISOIR203", TermKind::SingleByte, "ISO-8859-15", Graphic::Ascii, Graphic::Latin9},
    {"ISOIR166", TermKind::SingleByte, "TIS-620", Graphic::Ascii, Graphic::Thai},
    // JIS X 0201 is read as its two halves, as with code extensions: Shift JIS alone would show
    // the delimiter "\" as a yen sign.
    {"ISOIR13", TermKind::CodeExtension, nullptr, Graphic::JisRoman, Graphic::JisKatakana},
    {"ISOIR192", TermKind::MultiByte, "UTF-8", Graphic::Ascii, Graphic::None},
    {"GB18030", TermKind::MultiByte, "GB18030", Graphic::Ascii, Graphic::None},
    {"GBK", TermKind::MultiByte, "GBK", Graphic::Ascii, Graphic::None},
    {"ISO2022IR6", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::None},
    {"ISO2022IR100", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::Latin1},
    {"ISO2022IR101", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::Latin2},
    {"ISO2022IR109", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::Latin3},
    {"ISO2022IR110", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::Latin4},
    {"ISO2022IR144", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::Cyrillic},
    {"ISO2022IR127", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::Arabic},
    {"ISO2022IR126", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::Greek},
    {"ISO2022IR138", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::Hebrew},
    {"ISO2022IR148", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::Latin5},
    {"ISO2022IR203", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::Latin9},
    {"ISO2022IR166", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::Thai},
    {"ISO2022IR13", TermKind::CodeExtension, nullptr, Graphic::JisRoman, Graphic::JisKatakana},
    // The multi-byte sets take effect through their escapes; a value starts in ASCII.
    {"ISO2022IR87", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::None},
    {"ISO2022IR159", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::None},
    {"ISO2022IR149", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::KsX1001},
    {"ISO2022IR58", TermKind::CodeExtension, nullptr, Graphic::Ascii, Graphic::Gb2312},
};

// The escape sequences (the bytes after ESC) that designate a set.
struct Designation {
    const char* bytes;
    bool g1;
    Graphic set;
};

constexpr Designation kDesignations[] = {
    {"(B", false, Graphic::Ascii},       {"(J", false, Graphic::JisRoman},   {"$B", false, Graphic::JisX0208},
    {"$@", false, Graphic::JisX0208},    {"$(D", false, Graphic::JisX0212},  {")I", true, Graphic::JisKatakana},
    {"$)C", true, Graphic::KsX1001},     {"$)A", true, Graphic::Gb2312},     {"-A", true, Graphic::Latin1},
    {"-B", true, Graphic::Latin2},       {"-C", true, Graphic::Latin3},      {"-D", true, Graphic::Latin4},
    {"-L", true, Graphic::Cyrillic},     {"-G", true, Graphic::Arabic},      {"-F", true, Graphic::Greek},
    {"-H", true, Graphic::Hebrew},       {"-M", true, Graphic::Latin5},      {"-b", true, Graphic::Latin9},
    {"-T", true, Graphic::Thai},
};

// iconv's name for the bytes of a G1 set as they stand in a value.
const char* g1Encoding(Graphic set) {
    switch (set) {
        case Graphic::Latin1: return "ISO-8859-1";
        case Graphic::Latin2: return "ISO-8859-2";
        case Graphic::Latin3: return "ISO-8859-3";
        case Graphic::Latin4: return "ISO-8859-4";
        case Graphic::Cyrillic: return "ISO-8859-5";
        case Graphic::Arabic: return "ISO-8859-6";
        case Graphic::Greek: return "ISO-8859-7";
        case Graphic::Hebrew: return "ISO-8859-8";
        case Graphic::Latin5: return "ISO-8859-9";
        case Graphic::Latin9: return "ISO-8859-15";
        case Graphic::Thai: return "TIS-620";
        case Graphic::JisKatakana: return "SHIFT_JIS";
        case Graphic::KsX1001: return "EUC-KR";
        case Graphic::Gb2312: return "GB2312";
        default: return "ISO-8859-1";  // none designated: read as the default repertoire does
    }
}

std::string normalisedTerm(std::string_view value) {
    std::string term;
    for (char c : value) {
        if (c == ' ' || c == '_' || c == '-' || c == '\0') continue;
        term += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
    return term;
}

const DefinedTerm* findTerm(const std::string& term) {
    for (const DefinedTerm& t : kTerms)
        if (term == t.term) return &t;
    return nullptr;
}

// One conversion descriptor, closed with its owner. Only values beyond ASCII are converted, a
// few per file, so it is opened for each.
class Converter {
public:
    explicit Converter(const char* encoding) : cd_(iconv_open("UTF-8", encoding)) {}
    ~Converter() {
        if (valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const { return cd_ != iconv_t(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Appends `in`, in `encoding`, to out as UTF-8; false when iconv does not know the encoding or
// the bytes are not of it (out may then hold part of them).
bool appendConverted(const char* encoding, std::string_view in, std::string& out) {
    if (in.empty()) return true;
    const Converter converter(encoding);
    if (!converter.valid()) return false;
    iconv_t cd = converter.get();
    std::vector<char> source(in.begin(), in.end());
    char* next = source.data();
    size_t left = source.size();
    while (left > 0) {
        char buffer[256];
        char* to = buffer;
        size_t room = sizeof buffer;
        const size_t done = iconv(cd, &next, &left, &to, &room);
        out.append(buffer, size_t(to - buffer));
        if (done == size_t(-1) && errno != E2BIG) return false;
    }
    char buffer[64];
    char* to = buffer;
    size_t room = sizeof buffer;
    if (iconv(cd, nullptr, nullptr, &to, &room) == size_t(-1)) return false;
    out.append(buffer, size_t(to - buffer));
    return true;
}

// The bytes of a value in the sets that ISO 2022 escapes switch between, gathered in runs of
// one iconv encoding; ASCII goes straight through.
class CodeExtensionReader {
public:
    CodeExtensionReader(Graphic g0, Graphic g1, bool personName)
        : initialG0_(g0), initialG1_(g1), g0_(g0), g1_(g1), personName_(personName) {}

    bool read(std::string_view raw, std::string& out) {
        out_ = &out;
        const size_t n = raw.size();
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = uint8_t(raw[i]);
            if (b == kEsc) {
                const size_t used = designate(raw.substr(i + 1));
                if (used == 0) return false;
                i += used;
            } else if (b < 0x21 || b == 0x7F) {
                // A control ends whatever was invoked; a blank does not.
                if (b != ' ') reset();
                if (!ascii(b)) return false;
            } else if (b < 0x80) {
                if (g0_ == Graphic::JisX0208 || g0_ == Graphic::JisX0212) {
                    if (i + 1 >= n || uint8_t(raw[i + 1]) < 0x21 || uint8_t(raw[i + 1]) > 0x7E) return false;
                    std::string euc;
                    if (g0_ == Graphic::JisX0212) euc += char(0x8F);
                    euc += char(b | 0x80);
                    euc += char(uint8_t(raw[++i]) | 0x80);
                    if (!run("EUC-JP", euc)) return false;
                } else {
                    // JIS X 0201's Roman half reads as ASCII: it differs only at "\" and "~".
                    // Between values and a name's components the first designations hold again.
                    if (b == '\\' || (personName_ && (b == '^' || b == '='))) reset();
                    if (!ascii(b)) return false;
                }
            } else if (g1_ == Graphic::KsX1001 || g1_ == Graphic::Gb2312) {
                if (i + 1 >= n || uint8_t(raw[i + 1]) < 0xA1) return false;
                if (!run(g1Encoding(g1_), raw.substr(i, 2))) return false;
                ++i;
            } else if (!run(g1Encoding(g1_), raw.substr(i, 1))) {
                return false;
            }
        }
        return flush();
    }

private:
    // The bytes after an ESC that designate a set; 0 for an escape sequence not known.
    size_t designate(std::string_view after) {
        for (const Designation& d : kDesignations) {
            const size_t len = std::strlen(d.bytes);
            if (after.substr(0, len) != std::string_view(d.bytes, len)) continue;
            (d.g1 ? g1_ : g0_) = d.set;
            return len;
        }
        return 0;
    }
    void reset() {
        g0_ = initialG0_;
        g1_ = initialG1_;
    }
    bool ascii(uint8_t b) {
        if (!flush()) return false;
        out_->push_back(char(b));
        return true;
    }
    bool run(const char* encoding, std::string_view bytes) {
        if (encoding_ != encoding && !flush()) return false;
        encoding_ = encoding;
        pending_.append(bytes);
        return true;
    }
    bool flush() {
        const bool ok = encoding_ == nullptr || appendConverted(encoding_, pending_, *out_);
        encoding_ = nullptr;
        pending_.clear();
        return ok;
    }

    const Graphic initialG0_, initialG1_;
    Graphic g0_, g1_;
    const bool personName_;
    std::string* out_ = nullptr;
    const char* encoding_ = nullptr;
    std::string pending_;
};

void appendUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Keeps the characters that a text may show; iconv's output is valid UTF-8.
std::string shownCharacters(const std::string& utf8, DicomTextKind kind) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t lead = uint8_t(utf8[i]);
        const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t cp = len == 1 ? lead : len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (uint8_t(utf8[i + k]) & 0x3F);
        i += len;
        if (cp < 0x80) {
            const bool kept = isDicomTextByte(uint8_t(cp)) || (kind == DicomTextKind::PersonName && cp == '=');
            out += kept ? char(cp) : ' ';
        } else if (cp <= 0x9F || cp == 0x2028 || cp == 0x2029) {
            out += ' ';
        } else {
            appendUtf8(cp, out);
        }
    }
    return out;
}

bool isAscii(std::string_view raw) {
    for (char c : raw)
        if (uint8_t(c) >= 0x80 || uint8_t(c) == kEsc) return false;
    return true;
}

}  // namespace

SpecificCharacterSet::SpecificCharacterSet(std::string_view value) {
    std::vector<std::string> terms;
    for (size_t from = 0;;) {
        const size_t to = value.find('\\', from);
        terms.push_back(normalisedTerm(value.substr(from, to == std::string_view::npos ? to : to - from)));
        if (to == std::string_view::npos) break;
        from = to + 1;
    }
    const DefinedTerm* first = terms[0].empty() ? nullptr : findTerm(terms[0]);
    if (!terms[0].empty() && !first) return;  // not a defined term: as if none were given
    const bool extensions = first ? first->kind == TermKind::CodeExtension ||
                                        (first->kind == TermKind::SingleByte && terms.size() > 1)
                                  : terms.size() > 1;
    if (!extensions) {
        if (first) encoding_ = first->encoding;
        return;
    }
    codeExtensions_ = true;
    if (first) {
        initialG0_ = first->g0;
        initialG1_ = first->g1;
    }
}

bool SpecificCharacterSet::isUtf8() const {
    return !codeExtensions_ && encoding_ && std::strcmp(encoding_, "UTF-8") == 0;
}

std::string decodeDicomText(std::string_view raw, const SpecificCharacterSet& set, DicomTextKind kind) {
    std::string utf8;
    bool decoded = false;
    if (isAscii(raw)) {
        utf8.assign(raw);
        decoded = true;
    } else if (set.codeExtensions_) {
        CodeExtensionReader reader(set.initialG0_, set.initialG1_, kind == DicomTextKind::PersonName);
        decoded = reader.read(raw, utf8);
    } else {
        decoded = appendConverted(set.encoding_ ? set.encoding_ : "ISO-8859-1", raw, utf8);
    }
    if (!decoded) {
        utf8.clear();
        appendConverted("ISO-8859-1", raw, utf8);
    }
    return shownCharacters(utf8, kind);
}

}  // namespace qv
