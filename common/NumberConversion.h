#pragma once
// Numbers to and from text with "." as the decimal separator whatever the locale, and
// float-to-integer conversions that report out-of-range and NaN values instead of invoking
// undefined behaviour.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv {

// Parsers accept surrounding blanks (space, tab, CR, LF, NUL: header values are padded) and
// a leading "+" or "-"; everything else must be the number. Decimal only: no hex, no "inf",
// no "nan". Overflow fails; a value too small to represent becomes 0 or a denormal.
std::optional<double> parseDouble(std::string_view text);
std::optional<float> parseFloat(std::string_view text);
std::optional<int32_t> parseInt32(std::string_view text);
std::optional<int64_t> parseInt64(std::string_view text);

// The text without leading and trailing blanks as the parsers define them.
std::string_view trimBlanks(std::string_view text);

// Shortest general form with at most 15 significant digits (1, 2.5, 1e+20).
std::string formatGeneral(double v);
// Fixed-point form with the given number of decimals (0 to 30; clamped).
std::string formatFixed(double v, int decimals);

// v truncated toward zero, when it fits T; NaN, infinities and values out of range give nothing.
template <std::integral T>
    requires(!std::same_as<T, bool>)
std::optional<T> truncToInt(double v) {
    const double t = std::trunc(v);
    // Both bounds are powers of two, exact in double; the upper one is max + 1.
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (!(t >= lo && t < hi)) return std::nullopt;
    return static_cast<T>(t);
}

// v rounded half to even (the default rounding mode, which the system never changes), when
// it fits T. std::round would round halves away from zero.
template <std::integral T>
    requires(!std::same_as<T, bool>)
std::optional<T> roundToInt(double v) {
    return truncToInt<T>(std::nearbyint(v));
}

// A scaled pixel value stored as a 16-bit voxel, as both series loaders store it: truncated
// toward zero, its low 16 bits kept (40000 gives -25536). Nothing for a value no 64-bit integer
// holds (NaN, infinities), which ends the conversion of its slice.
inline std::optional<int16_t> voxelLow16(double v) {
    const std::optional<int64_t> whole = truncToInt<int64_t>(v);
    if (!whole) return std::nullopt;
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(*whole) & 0xFFFFu));
}

}  // namespace qv
