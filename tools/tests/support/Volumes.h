#pragma once
// Small test volumes and a plain index helper for the filter tests.
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

namespace qv::test {

struct Dims {
    int32_t X, Y, Z, T;
    int64_t count() const { return int64_t{X} * Y * Z * T; }
    int64_t at(int32_t x, int32_t y, int32_t s) const { return (int64_t{s} * Y + y) * X + x; }
};

// Random voxels from a small range, so that ties, zeros and threshold hits all occur.
template <typename V>
std::vector<V> randomVolume(const Dims& d, int lo, int hi, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(lo, hi);
    std::vector<V> v(static_cast<size_t>(d.count()));
    for (auto& e : v) {
        if constexpr (std::is_same_v<V, float>) e = static_cast<float>(dist(gen)) + 0.25f * static_cast<float>(dist(gen) % 4);
        else e = static_cast<V>(dist(gen));
    }
    return v;
}

inline const std::vector<int> kThreadCounts{1, 2, 3, 8};

}  // namespace qv::test
