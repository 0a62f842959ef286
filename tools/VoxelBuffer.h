#pragma once
// What every volume filter shares: a flat buffer of X·Y·Z·T voxels, x fastest, then y, then
// slice, then phase (slice s = t·Z + z holds Y rows of X voxels), rewritten in place.
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>

namespace qv {

// Where a filter looks around a voxel: the cube within the voxel's own phase, or the square
// within its own slice. The choice belongs to the caller; the worker count never changes it.
enum class Neighbourhood { Cube, Square };

// The element types of the library: 8-bit unsigned, 16-bit signed, 32-bit float.
template <typename T>
concept VoxelType = std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, float>;

// Number of voxels, or -1 when a size is negative or the buffer is shorter than the sizes say.
// The 32-bit flat index of the stored volumes limits a buffer to 2^31 - 1 voxels.
template <typename T>
int64_t checkedVoxelCount(std::span<const T> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T_) {
    if (X < 0 || Y < 0 || Z < 0 || T_ < 0) return -1;
    const int64_t n = int64_t{X} * Y * Z * T_;
    if (n > std::numeric_limits<int32_t>::max() || static_cast<uint64_t>(n) > buffer.size()) return -1;
    return n;
}

// Rounds to the nearest whole number, halves to even (the default rounding mode).
inline double roundHalfEven(double v) { return std::nearbyint(v); }
inline long double roundHalfEven(long double v) { return std::nearbyintl(v); }

// Stores a whole-numbered value in an element, saturating at the element's range.
template <VoxelType T>
T saturate(double v) {
    if constexpr (std::is_same_v<T, float>) {
        return static_cast<float>(v);
    } else {
        if (std::isnan(v)) return 0;
        if (v <= std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
        if (v >= std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
        return static_cast<T>(v);
    }
}

}  // namespace qv
