/*
 * Converts between text and numbers without regard to the user's locale, so a decimal point stays
 * a point. Parsing is strict: surrounding blanks are trimmed, the rest must be one complete
 * number, and anything else, out-of-range values included, gives an empty optional instead of a
 * partial result.
 */
#include "common/NumberConversion.h"

#include <locale.h>
#include <stdlib.h>

#include <cfloat>
#include <charconv>
#include <cstring>

namespace qv {

namespace {

// NUL counts as blank, so a number padded with zero bytes in a fixed-width field still parses.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks [sign] (digits [. digits] | . digits) [(e|E) [sign] digits] over the whole text.
bool isDecimalNumber(std::string_view s) {
    // Checked ahead of strtod_l, which would also accept hexadecimal, "inf" and "nan".
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t mantissaDigits = 0;
    while (i < n && isDigit(s[i])) ++i, ++mantissaDigits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i])) ++i, ++mantissaDigits;
    }
    // Refuses a lone sign or point and a bare exponent such as "e5"; "5." and ".5" pass.
    if (mantissaDigits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < n && isDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == n;
}

// The "C" locale for strtod_l: created once and never changed, so one per process.
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

template <typename Int>
std::optional<Int> parseInteger(std::string_view text) {
    std::string_view s = trimBlanks(text);
    // from_chars takes no leading plus, so it is removed here.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;  // "+-5" is no number
    }
    if (s.empty()) return std::nullopt;
    Int v{};
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    // Both tests matter: "12.5" converts but stops at the point, while 3000000000 as int32_t is
    // consumed whole and reported as out of range.
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    // A view into the caller's text, valid as long as that text is.
    return text;
}

std::optional<double> parseDouble(std::string_view text) {
    std::string_view s = trimBlanks(text);
    if (!isDecimalNumber(s)) return std::nullopt;
    std::string z(s);  // strtod needs a terminated string
    char* end = nullptr;
    const double v = strtod_l(z.c_str(), &end, cLocale());
    if (end != z.c_str() + z.size()) return std::nullopt;
    if (std::isinf(v)) return std::nullopt;  // overflow; underflow keeps its tiny result
    return v;
}

std::optional<float> parseFloat(std::string_view text) {
    const std::optional<double> d = parseDouble(text);
    // Tested before the cast, because converting a double beyond float's range is undefined; 1e39
    // gives no value.
    if (!d || std::fabs(*d) > FLT_MAX) return std::nullopt;
    return static_cast<float>(*d);
}

std::optional<int32_t> parseInt32(std::string_view text) { return parseInteger<int32_t>(text); }
std::optional<int64_t> parseInt64(std::string_view text) { return parseInteger<int64_t>(text); }

std::string formatGeneral(double v) {
    char buf[64];
    // At most 15 significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, res.ptr);
}

std::string formatFixed(double v, int decimals) {
    if (decimals < 0) decimals = 0;
    // The cap keeps the longest result within buf: sign, 309 digits, point and 30 decimals make
    // 341 characters.
    if (decimals > 30) decimals = 30;
    char buf[400];  // DBL_MAX has 309 integer digits
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
}

}  // namespace qv
