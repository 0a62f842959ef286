#include "tools/MedianFilter.h"

#include <algorithm>
#include <array>

#include "tools/SliceRuns.h"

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
V medianOf(std::array<V, 27>& values, int count) {
    // At most 27 values: insertion sort beats anything cleverer here.
    for (int i = 1; i < count; ++i) {
        const V v = values[static_cast<size_t>(i)];
        int j = i - 1;
        for (; j >= 0 && v < values[static_cast<size_t>(j)]; --j) values[static_cast<size_t>(j + 1)] = values[static_cast<size_t>(j)];
        values[static_cast<size_t>(j + 1)] = v;
    }
    const size_t h = static_cast<size_t>(count / 2);
    long double m = values[h];
    if (count % 2 == 0) m = (static_cast<long double>(values[h - 1]) + static_cast<long double>(values[h])) * 0.5L;
    return saturate<V>(static_cast<double>(roundHalfEven(m)));
}

template <VoxelType V, typename Thr>
void median(std::span<V> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, Thr threshold, Neighbourhood shape,
            int threads) {
    const int64_t n = checkedVoxelCount<V>(buffer, X, Y, Z, T);
    if (n <= 0) return;
    const bool cube = shape == Neighbourhood::Cube;
    const int64_t plane = int64_t{X} * Y;
    const std::vector<V> in(buffer.begin(), buffer.begin() + n);
    forEachSliceRun(Z * T, threads, [&](int32_t first, int32_t last) {
        std::array<V, 27> values;
        for (int32_t s = first; s < last; ++s) {
            const int32_t z = s % Z;
            if (cube && (z < 1 || z > Z - 2)) continue;
            const int32_t dzLow = cube ? -1 : 0;
            for (int32_t y = 1; y < Y - 1; ++y)
                for (int32_t x = 1; x < X - 1; ++x) {
                    const int64_t at = s * plane + int64_t{y} * X + x;
                    if (!(in[static_cast<size_t>(at)] > threshold)) continue;
                    int count = 0;
                    for (int32_t dz = dzLow; dz <= -dzLow; ++dz)
                        for (int32_t dy = -1; dy <= 1; ++dy) {
                            const V* row = in.data() + at + dz * plane + int64_t{dy} * X;
                            for (int32_t dx = -1; dx <= 1; ++dx)
                                if (row[dx] > threshold) values[static_cast<size_t>(count++)] = row[dx];
                        }
                    buffer[static_cast<size_t>(at)] = medianOf(values, count);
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
