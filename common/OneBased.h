#pragma once
// Fixed-size arrays indexed from 1, as the image headers number their axes and cosines.
#include <array>
#include <cassert>
#include <cstddef>

namespace qv {

template <typename T, std::size_t N>
struct OneBased {
    std::array<T, N> values{};

    constexpr T& operator[](std::size_t i) {
        assert(i >= 1 && i <= N);
        return values[i - 1];
    }
    constexpr const T& operator[](std::size_t i) const {
        assert(i >= 1 && i <= N);
        return values[i - 1];
    }
    static constexpr std::size_t size() { return N; }
    constexpr void fill(const T& v) { values.fill(v); }
    friend constexpr bool operator==(const OneBased&, const OneBased&) = default;
};

}  // namespace qv
