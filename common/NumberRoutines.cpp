/*
 * Clamps, orders and formats numbers with small functions that share no state. REALTOSTR does the
 * most work: it rounds through scientific notation, reads the rounded text back and hands the
 * value to formatFixed, so that its text carries at most seven significant digits.
 */
#include "common/NumberRoutines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "common/NumberConversion.h"

namespace qv {

int32_t BOUND(int32_t v, int32_t lmin, int32_t lmax) {
    if (v < lmin) v = lmin;
    if (v > lmax) v = lmax;
    return v;
}

uint8_t BYTEBOUND(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

float UNITBOUND(float v) {
    if (v < 0) return 0;
    if (v > 1) return 1;
    return v;
}

float FLOATMAXVAL(float a, float b, float c) {
    if (a > b && a > c) return a;
    return b > c ? b : c;
}

float FLOATMINVAL(float a, float b, float c) {
    if (a < b && a < c) return a;
    return b < c ? b : c;
}

void SORTINT(int32_t& a, int32_t& b) {
    if (b < a) std::swap(a, b);
}

void SORTINTEGER(int32_t& a, int32_t& b) { SORTINT(a, b); }

void SORTSINGLE(float& a, float& b) {
    if (a > b) std::swap(a, b);
}

void SORTCUTOUT(TCutout& c) {
    for (int i = 1; i <= 3; ++i) SORTINT(c.LO[i], c.HI[i]);
}

float LOG(float x, float base) {
    if (x == 0) return 0;
    return static_cast<float>(std::log(static_cast<double>(x)) / std::log(static_cast<double>(base)));
}

std::string REALTOSTR(double v, int32_t decimals) {
    if (!std::isfinite(v)) return formatGeneral(v);
    if (decimals < 0) decimals = 0;
    if (decimals > 18) decimals = 18;
    char buf[64];
    // Seven significant digits first: beyond seven integer digits the text is exponent form.
    auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 6);
    std::string s(buf, sci.ptr);
    // The exponent is taken after rounding to seven digits, so 9999999.9 counts as 1.000000e+07
    // and gets the exponent form.
    const int exponent = std::stoi(s.substr(s.find('e') + 1));
    if (exponent >= 7) return s;
    // Round once, to the digits that are both significant and shown.
    const int digits = std::min(7, exponent + 1 + decimals);
    // No digit of v reaches a shown place, so the result is zero or one unit of the last decimal:
    // with 2 decimals, 0.006 gives 0.01 and 0.004 gives 0.00.
    if (digits <= 0) {
        const double unit = std::pow(10.0, -decimals);
        return formatFixed(std::fabs(v) >= unit / 2 ? std::copysign(unit, v) : 0.0, decimals);
    }
    // 123456.789 with 3 decimals keeps 7 digits, 1.234568e+05, and comes out as 123456.800.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
    const std::optional<double> rounded = parseDouble(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
    return formatFixed(rounded.value_or(v), decimals);
}

std::string PADSTR(int32_t v, int32_t length) {
    const bool negative = v < 0;
    std::string digits = std::to_string(v);
    // The sign is taken off the text, not the number, because the smallest int32_t has no positive
    // counterpart. A length below the text's own cuts nothing off.
    if (negative) digits.erase(0, 1);
    const std::size_t width = static_cast<std::size_t>(length > 0 ? length : 0);
    const std::size_t used = digits.size() + (negative ? 1 : 0);
    if (used < width) digits.insert(0, width - used, '0');
    return negative ? "-" + digits : digits;
}

bool SPECIALSINGLE(float v) { return !std::isfinite(v); }
bool SPECIALDOUBLE(double v) { return !std::isfinite(v); }
char BOOL2CHAR(bool b) { return b ? '1' : '0'; }
bool CHAR2BOOL(char c) { return c == '1'; }

}  // namespace qv
