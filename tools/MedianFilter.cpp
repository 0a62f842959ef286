#include "tools/MedianFilter.h"

// The build's -O2 leaves loops of unknown length unvectorised, and these loops over rows are
// the filter's whole cost. Vectorising them changes no result: every voxel still combines its
// values in the same order, and nothing is reassociated without fast-math.
#pragma GCC optimize("O3")

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <limits>
#include <utility>
#include <memory>

#include "tools/SliceRuns.h"
#include "tools/WorkingVolume.h"

namespace qv {

std::vector<long double> SORTEXTARRAY(std::span<const long double> values) {
    std::vector<long double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

long double MEDIANVALUE(std::span<const long double> values) {
    if (values.empty()) return 0.0L;
    const auto sorted = SORTEXTARRAY(values);
    const size_t n = sorted.size();
    if (n % 2 == 1) return sorted[n / 2];
    return (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5L;
}

Neighbourhood desktopMedianNeighbourhood(int32_t nbcpu) {
    return nbcpu >= 2 ? Neighbourhood::Square : Neighbourhood::Cube;
}

namespace {

template <VoxelType V>
V midpoint(V a, V b);

// The median of an odd count is a voxel value; float ones are rounded to whole numbers too.
template <VoxelType V>
V wholeNumber(V v) {
    if constexpr (std::is_same_v<V, float>) return std::nearbyint(v);
    else return v;
}

template <VoxelType V>
V medianOf(std::array<V, 27>& values, int count) {
    // Rows too short for a block of lanes: at most 27 values, sorted by insertion.
    for (int i = 1; i < count; ++i) {
        const V v = values[static_cast<size_t>(i)];
        int j = i - 1;
        for (; j >= 0 && v < values[static_cast<size_t>(j)]; --j) values[static_cast<size_t>(j + 1)] = values[static_cast<size_t>(j)];
        values[static_cast<size_t>(j + 1)] = v;
    }
    const size_t h = static_cast<size_t>(count / 2);
    return count % 2 == 1 ? wholeNumber(values[h]) : midpoint(values[h - 1], values[h]);
}

// Batcher's odd-even merge sort network for P elements (P a power of two).
template <int P>
constexpr int batcherSize() {
    int c = 0;
    for (int p = 1; p < P; p *= 2)
        for (int k = p; k >= 1; k /= 2)
            for (int j = k % p; j <= P - 1 - k; j += 2 * k)
                for (int i = 0; i <= std::min(k - 1, P - j - k - 1); ++i)
                    if ((i + j) / (p * 2) == (i + j + k) / (p * 2)) ++c;
    return c;
}

template <int P>
constexpr auto batcherPairs() {
    std::array<std::pair<int, int>, batcherSize<P>()> pairs{};
    int c = 0;
    for (int p = 1; p < P; p *= 2)
        for (int k = p; k >= 1; k /= 2)
            for (int j = k % p; j <= P - 1 - k; j += 2 * k)
                for (int i = 0; i <= std::min(k - 1, P - j - k - 1); ++i)
                    if ((i + j) / (p * 2) == (i + j + k) / (p * 2)) pairs[static_cast<size_t>(c++)] = {i + j, i + j + k};
    return pairs;
}

constexpr int kLanes = 16;

// The median of an even count: the mean of the two middle values, rounded to a whole number,
// halves to even; in integers for integer voxels (exact, and far cheaper than extended floats).
template <VoxelType V>
V midpoint(V a, V b) {
    if constexpr (std::is_same_v<V, float>) {
        return static_cast<float>(std::nearbyint((static_cast<double>(a) + static_cast<double>(b)) * 0.5));
    } else {
        const int32_t sum = int32_t{a} + int32_t{b};
        int32_t half = sum >> 1;  // floor
        if ((sum & 1) != 0 && (half & 1) != 0) ++half;
        return static_cast<V>(half);
    }
}

// The medians of kLanes neighbouring voxels of one row at once: each lane's N neighbourhood
// values go through one sorting network, values not above the threshold replaced by the
// type's lowest value so that they sort below every counted one, padding by its highest. With
// k counted values, the lane's median then sits at N - k + k div 2 (and the one before it for
// an even k). Every lane runs the same network, so the lanes go side by side in vectors.
template <VoxelType V, int N, int P>
void medianBlock(const V* in, int64_t plane, int32_t X, int32_t y, int32_t x0, V threshold, bool allAbove, V* dst) {
    typedef V Vec __attribute__((vector_size(sizeof(V) * kLanes)));
    using Mask = decltype(Vec{} > Vec{});
    const Mask all = Vec{} == Vec{};
    static constexpr auto pairs = batcherPairs<P>();
    constexpr V low = std::is_same_v<V, float> ? -std::numeric_limits<float>::infinity() : std::numeric_limits<V>::lowest();
    constexpr V high = std::is_same_v<V, float> ? std::numeric_limits<float>::infinity() : std::numeric_limits<V>::max();
    const Vec lows = Vec{} + low;
    const Vec highs = Vec{} + high;
    const Vec limit = Vec{} + threshold;
    Vec v[P];
    Mask counted{};
    constexpr int reach = N == 27 ? 1 : 0;
    int i = 0;
    for (int dz = -reach; dz <= reach; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx, ++i) {
                Vec a;
                std::memcpy(&a, in + dz * plane + int64_t{y + dy} * X + x0 + dx, sizeof a);
                const Mask above = allAbove ? all : (a > limit);
                counted -= above;
                v[i] = above ? a : lows;
            }
    for (; i < P; ++i) v[i] = highs;
    for (const auto& [a, b] : pairs) {
        const Vec x = v[a], z = v[b];
        v[a] = z < x ? z : x;
        v[b] = z < x ? x : z;
    }
    const V* centre = in + int64_t{y} * X + x0;
    V* out = dst + int64_t{y} * X + x0;
    for (int l = 0; l < kLanes; ++l) {
        if (!allAbove && !(centre[l] > threshold)) continue;
        const int k = static_cast<int>(counted[l]);
        const int at = N - k + k / 2;
        out[l] = k % 2 == 1 ? wholeNumber<V>(v[at][l]) : midpoint<V>(v[at - 1][l], v[at][l]);
    }
}

template <VoxelType V, typename Thr>
void median(std::span<V> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, Thr threshold, Neighbourhood shape,
            int threads) {
    const int64_t n = checkedVoxelCount<V>(buffer, X, Y, Z, T);
    if (n <= 0) return;
    const bool cube = shape == Neighbourhood::Cube;
    const int64_t plane = int64_t{X} * Y;
    // The threshold in the voxels' own type; one below the type's range lets every value in.
    const bool allAbove = threshold < std::numeric_limits<V>::lowest();
    const V limit = allAbove ? std::numeric_limits<V>::lowest()
                    : threshold > std::numeric_limits<V>::max() ? std::numeric_limits<V>::max()
                                                                 : static_cast<V>(threshold);
    // As in the smoothing: the square needs a copy of its own slice, the cube of the volume.
    WorkingVolume<V> copy = cube ? makeWorkingVolume<V>(static_cast<size_t>(n)) : nullptr;
    if (cube)
        forEachSliceRun(Z * T, threads, [&](int32_t first, int32_t last) {
            std::copy(buffer.data() + first * plane, buffer.data() + last * plane, copy.get() + first * plane);
        });
    forEachSliceRun(Z * T, threads, [&](int32_t first, int32_t last) {
        std::array<V, 27> values;
        std::vector<V> sliceCopy(cube ? 0 : static_cast<size_t>(plane));
        for (int32_t s = first; s < last; ++s) {
            const int32_t z = s % Z;
            if (cube && (z < 1 || z > Z - 2)) continue;
            V* dst = buffer.data() + s * plane;
            if (!cube) std::copy(dst, dst + plane, sliceCopy.begin());
            const V* in = cube ? copy.get() + s * plane : sliceCopy.data();  // slice s as it was
            const int32_t dzLow = cube ? -1 : 0;
            for (int32_t y = 1; y < Y - 1; ++y) {
                if (X - 2 >= kLanes) {
                    // Blocks of lanes along the row; the last one overlaps its neighbour and
                    // writes the same values again, all being read from the unfiltered copy.
                    for (int32_t x0 = 1;; x0 += kLanes) {
                        const int32_t start = std::min(x0, X - 1 - kLanes);
                        if (cube) medianBlock<V, 27, 32>(in, plane, X, y, start, limit, allAbove, dst);
                        else medianBlock<V, 9, 16>(in, plane, X, y, start, limit, allAbove, dst);
                        if (start + kLanes >= X - 1) break;
                    }
                    continue;
                }
                for (int32_t x = 1; x < X - 1; ++x) {
                    const int64_t at = int64_t{y} * X + x;
                    if (!(in[at] > threshold)) continue;
                    int count = 0;
                    for (int32_t dz = dzLow; dz <= -dzLow; ++dz)
                        for (int32_t dy = -1; dy <= 1; ++dy) {
                            const V* row = in + at + dz * plane + int64_t{dy} * X;
                            for (int32_t dx = -1; dx <= 1; ++dx)
                                if (row[dx] > threshold) values[static_cast<size_t>(count++)] = row[dx];
                        }
                    dst[at] = medianOf(values, count);
                }
            }
        }
    });
}

}  // namespace

void MEDIANBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t threshold,
                  Neighbourhood shape, int threads) {
    median(buffer, X, Y, Z, T, threshold, shape, threads);
}

void MEDIANBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int threads) {
    median(buffer, X, Y, Z, T, 0, Neighbourhood::Cube, threads);
}

void MEDIANBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int threads) {
    median(buffer, X, Y, Z, T, 0.0f, Neighbourhood::Cube, threads);
}

}  // namespace qv
