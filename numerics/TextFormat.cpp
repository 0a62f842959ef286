/*
 * Trims, pads and splits strings, and turns numbers into text fields. The field builders take
 * their width and precision as arguments, while the upper-case number routines take them from
 * settings kept per thread and changed by SETFORMAT. Padding widens short text but does not cut
 * long text, so a number too big for its field shifts the column instead of losing digits.
 */
#include "numerics/TextFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qv {
namespace {

struct NumberFormat {
    int32_t length = 10;
    int32_t decimals = 4;
    bool floatPoint = false;
    bool keepZeros = false;
};
// Each thread starts from the defaults above, and a change made in one thread does not reach the
// others.
thread_local NumberFormat gFormat;

std::string Pad(const std::string& s, int32_t width) {
    // Comparing as signed numbers first means that a zero or negative width returns the text
    // unchanged and never reaches the unsigned subtraction.
    if (static_cast<int32_t>(s.size()) >= width) return s;
    return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

}  // namespace

std::string LTRIM(const std::string& S) {
    const auto p = S.find_first_not_of(' ');
    return p == std::string::npos ? std::string() : S.substr(p);
}

std::string RTRIM(const std::string& S) {
    const auto p = S.find_last_not_of(' ');
    return p == std::string::npos ? std::string() : S.substr(0, p + 1);
}

std::string TRIM(const std::string& S) { return LTRIM(RTRIM(S)); }

std::string STRCHAR(uint8_t N, char C) { return std::string(N, C); }

std::string RFILL(const std::string& S, int32_t L) {
    if (static_cast<int32_t>(S.size()) >= L) return S;
    return S + std::string(static_cast<std::size_t>(L) - S.size(), ' ');
}

std::string LFILL(const std::string& S, int32_t L) { return Pad(S, L); }

// Only the left half of the padding is added: "abcd" with L = 9 gets (9 - 4) / 2 = 2 leading
// spaces and ends up 6 long.
std::string CFILL(const std::string& S, int32_t L) {
    if (static_cast<int32_t>(S.size()) >= L) return S;
    return std::string((static_cast<std::size_t>(L) - S.size()) / 2, ' ') + S;
}

std::string REPLACE(const std::string& S, char C1, char C2) {
    std::string r = S;
    for (char& c : r)
        if (c == C1) c = C2;
    return r;
}

// Returns the field starting at the 1-based INDEX and moves INDEX past the delimiter and any
// spaces after it. For "a; b" the first call returns "a" and sets INDEX to 4, the second returns
// "b" and sets it to 6, beyond the end.
std::string EXTRACT(const std::string& S, int32_t& INDEX, char DELIM) {
    const int32_t len = static_cast<int32_t>(S.size());
    if (INDEX < 1) INDEX = 1;
    int32_t i = INDEX;
    while (i <= len && S[i - 1] != DELIM) ++i;
    // The empty case is kept apart because substr throws when INDEX lies far enough beyond the
    // end.
    std::string field = i > INDEX ? S.substr(static_cast<std::size_t>(INDEX - 1), static_cast<std::size_t>(i - INDEX))
                                  : std::string();
    ++i;
    while (i <= len && S[i - 1] == ' ') ++i;
    INDEX = i;
    return field;
}

// The loop body runs at least once, so an empty string gives one empty field. A delimiter at the
// very end adds none: "a;b;" gives N = 2, while "a;;b" gives 3.
void PARSE(const std::string& S, char DELIM, TStrVector& FIELD, int32_t& N) {
    int32_t index = 1;
    N = 0;
    do {
        std::string f = EXTRACT(S, index, DELIM);
        // The caller's vector grows when it is too short, instead of being written past.
        if (N >= FIELD.Length()) FIELD.Resize(N + 1);
        FIELD[N] = std::move(f);
        ++N;
    } while (index <= static_cast<int32_t>(S.size()));
}

void SETFORMAT(int32_t NUMLENGTH, int32_t MAXDEC, bool FLOATPOINT, bool NSZERO) {
    // An out-of-range length or decimal count is ignored and the earlier setting stays; the two
    // flags are set regardless.
    if (NUMLENGTH >= 1 && NUMLENGTH <= 80) gFormat.length = NUMLENGTH;
    if (MAXDEC >= 0 && MAXDEC <= 20) gFormat.decimals = MAXDEC;
    gFormat.floatPoint = FLOATPOINT;
    gFormat.keepZeros = NSZERO;
}

std::string FixedField(double X, int32_t width, int32_t decimals) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, X);
    return Pad(buf, width);
}

std::string ScientificField(double X, int32_t width) {
    // Seven characters go to the sign, the point and a five-character exponent. Width 12 leaves 5
    // digits, so 12345 becomes " 1.2345E+004".
    const int digits = std::min(17, std::max(2, width - 7));
    // Must come before the split at 'E', since printf's text for infinities and not-a-number has
    // no exponent.
    if (!std::isfinite(X)) return Pad(std::isnan(X) ? "Nan" : (X > 0 ? "+Inf" : "-Inf"), width);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", digits - 1, X);
    std::string s(buf);
    const auto e = s.find('E');
    std::string mantissa = s.substr(0, e);
    const int exponent = std::atoi(s.c_str() + e + 1);
    char exp[16];
    // printf writes at least two exponent digits; rewriting it with three keeps the fields equally
    // long.
    std::snprintf(exp, sizeof exp, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    if (mantissa[0] != '-') mantissa.insert(0, 1, ' ');
    return Pad(mantissa + exp, width);
}

std::string IntegerField(int64_t N, int32_t width) { return Pad(std::to_string(N), width); }

std::string FLOATSTR(double X) {
    std::string s = gFormat.floatPoint ? " " + ScientificField(X, gFormat.length - 1)
                                       : FixedField(X, gFormat.length, gFormat.decimals);
    // Removing zeros happens after padding, so the field may end up shorter than the set length:
    // 2.5 in the default format becomes "    2.5".
    return gFormat.keepZeros ? s : REMZERO(s);
}

// The width stops where the decimal point of a fixed number would stand, so integers line up with
// the units digits: 10 - 4 - 1 = 5 by default.
std::string INTSTR(int32_t N) { return IntegerField(N, gFormat.length - gFormat.decimals - 1); }

std::string COMPSTR(const Complex& Z) {
    const bool minus = Z.Y < 0.0 || std::isnan(Z.Y);
    return FLOATSTR(Z.X) + (minus ? " - " : " + ") + FLOATSTR(std::fabs(Z.Y)) + " * i";
}

// Strips zeros back to the first other character and drops the point if it is reached: "100.00"
// becomes "100" and "1.50E+003" becomes "1.5E+003". Text without a point is returned whole, so the
// zeros of "100" survive.
std::string REMZERO(const std::string& S) {
    if (S.find('.') == std::string::npos) return S;
    auto e = S.find('E');
    if (e == std::string::npos) e = S.find('e');
    std::string mantissa = e == std::string::npos ? S : S.substr(0, e);
    const std::string exponent = e == std::string::npos ? std::string() : S.substr(e);
    // An empty mantissa (the point only in the exponent part) simply ends the loop.
    while (!mantissa.empty()) {
        const char c = mantissa.back();
        if (c == '0' || c == '.') mantissa.pop_back();
        if (c != '0') break;
    }
    return mantissa + exponent;
}

}  // namespace qv
