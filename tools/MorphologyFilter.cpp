#include "tools/MorphologyFilter.h"

#include <algorithm>
#include <vector>

#include "tools/SliceRuns.h"

namespace qv {

namespace {

// The maximum (or minimum) of a box is the maximum over x of the maxima over y of the maxima
// over z, so each pass runs the three axes one after the other: 3·(2r + 1) comparisons a voxel
// instead of (2r + 1)³, with exactly the cube's result.
template <VoxelType V, bool Max>
struct Extreme {
    static V pick(V a, V b) {
        if constexpr (Max) return a < b ? b : a;
        else return b < a ? b : a;
    }
};

// Writes the in-plane extreme of one slice into dst; positions within r of the slice's
// x or y edges get 0.
template <VoxelType V, bool Max>
void planeExtreme(const V* src, V* rowTmp, V* dst, int32_t X, int32_t Y, int32_t r) {
    const int64_t plane = int64_t{X} * Y;
    std::fill(dst, dst + plane, V{0});
    const int32_t side = 2 * r + 1;
    if (X < side || Y < side) return;
    for (int32_t y = 0; y < Y; ++y) {
        const V* row = src + int64_t{y} * X;
        V* out = rowTmp + int64_t{y} * X;
        for (int32_t x = r; x < X - r; ++x) out[x] = row[x - r];
        for (int32_t k = 1; k < side; ++k)
            for (int32_t x = r; x < X - r; ++x) out[x] = Extreme<V, Max>::pick(out[x], row[x - r + k]);
    }
    for (int32_t y = r; y < Y - r; ++y) {
        V* out = dst + int64_t{y} * X;
        const V* first = rowTmp + int64_t{y - r} * X;
        for (int32_t x = r; x < X - r; ++x) out[x] = first[x];
        for (int32_t k = 1; k < side; ++k) {
            const V* row = rowTmp + int64_t{y - r + k} * X;
            for (int32_t x = r; x < X - r; ++x) out[x] = Extreme<V, Max>::pick(out[x], row[x]);
        }
    }
}

template <VoxelType V, bool Max>
void morphology(std::span<V> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t cycles, int32_t r,
                Neighbourhood shape, int threads) {
    const int64_t n = checkedVoxelCount<V>(buffer, X, Y, Z, T);
    if (n <= 0) return;
    r = std::max(r, 0);
    if (cycles <= 0) {
        std::fill(buffer.begin(), buffer.begin() + n, V{0});
        return;
    }
    const int32_t slices = Z * T;
    const int64_t plane = int64_t{X} * Y;
    std::vector<V> in(buffer.begin(), buffer.begin() + n);
    std::vector<V> out(static_cast<size_t>(n));
    std::vector<V> planes(shape == Neighbourhood::Cube ? static_cast<size_t>(n) : 0);
    for (int32_t pass = 0; pass < cycles; ++pass) {
        V* planar = shape == Neighbourhood::Cube ? planes.data() : out.data();
        forEachSliceRun(slices, threads, [&](int32_t first, int32_t last) {
            std::vector<V> rowTmp(static_cast<size_t>(plane));
            for (int32_t s = first; s < last; ++s)
                planeExtreme<V, Max>(in.data() + s * plane, rowTmp.data(), planar + s * plane, X, Y, r);
        });
        if (shape == Neighbourhood::Cube) {
            forEachSliceRun(slices, threads, [&](int32_t first, int32_t last) {
                for (int32_t s = first; s < last; ++s) {
                    V* dst = out.data() + s * plane;
                    const int32_t z = s % Z;
                    if (z < r || z >= Z - r) {
                        std::fill(dst, dst + plane, V{0});
                        continue;
                    }
                    // Border rows and columns of the planar extremes are 0, so they stay 0 here.
                    const V* firstPlane = planes.data() + int64_t{s - r} * plane;
                    std::copy(firstPlane, firstPlane + plane, dst);
                    for (int32_t k = 1; k <= 2 * r; ++k) {
                        const V* p = planes.data() + int64_t{s - r + k} * plane;
                        for (int64_t i = 0; i < plane; ++i) dst[i] = Extreme<V, Max>::pick(dst[i], p[i]);
                    }
                }
            });
        } else if constexpr (std::is_same_v<V, float>) {
            // The per-slice path has always handed back whole numbers for float volumes.
            forEachSliceRun(slices, threads, [&](int32_t first, int32_t last) {
                for (int64_t i = first * plane; i < last * plane; ++i)
                    out[static_cast<size_t>(i)] = static_cast<float>(roundHalfEven(double{out[static_cast<size_t>(i)]}));
            });
        }
        if (pass + 1 < cycles) std::swap(in, out);
    }
    std::copy(out.begin(), out.end(), buffer.begin());
}

}  // namespace

Neighbourhood morphologyNeighbourhood(int32_t nbcpu, int32_t X, int32_t Y, int32_t Z, int32_t T) {
    const int64_t voxels = int64_t{X} * Y * Z * T;
    return (nbcpu >= 2 && voxels > 1474560) ? Neighbourhood::Square : Neighbourhood::Cube;
}

#define QV_MORPHOLOGY(NAME, TYPE, MAX)                                                                    \
    void NAME(std::span<TYPE> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB,         \
              int32_t VOXNB, Neighbourhood shape, int threads) {                                        \
        morphology<TYPE, MAX>(buffer, X, Y, Z, T, CYCLENB, VOXNB, shape, threads);                        \
    }
QV_MORPHOLOGY(MORPHDILATEBUFF8, uint8_t, true)
QV_MORPHOLOGY(MORPHDILATEBUFF16, int16_t, true)
QV_MORPHOLOGY(MORPHDILATEBUFF32, float, true)
QV_MORPHOLOGY(MORPHERODEBUFF8, uint8_t, false)
QV_MORPHOLOGY(MORPHERODEBUFF16, int16_t, false)
QV_MORPHOLOGY(MORPHERODEBUFF32, float, false)
#undef QV_MORPHOLOGY

#define QV_MORPHOLOGY_PAIR(NAME, TYPE, FIRST, SECOND)                                                    \
    void NAME(std::span<TYPE> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB,         \
              int32_t VOXNB, Neighbourhood shape, int threads) {                                        \
        morphology<TYPE, FIRST>(buffer, X, Y, Z, T, CYCLENB, VOXNB, shape, threads);                      \
        morphology<TYPE, SECOND>(buffer, X, Y, Z, T, CYCLENB, VOXNB, shape, threads);                     \
    }
QV_MORPHOLOGY_PAIR(MORPHCLOSEBUFF8, uint8_t, true, false)
QV_MORPHOLOGY_PAIR(MORPHCLOSEBUFF16, int16_t, true, false)
QV_MORPHOLOGY_PAIR(MORPHCLOSEBUFF32, float, true, false)
QV_MORPHOLOGY_PAIR(MORPHOPENBUFF8, uint8_t, false, true)
QV_MORPHOLOGY_PAIR(MORPHOPENBUFF16, int16_t, false, true)
QV_MORPHOLOGY_PAIR(MORPHOPENBUFF32, float, false, true)
#undef QV_MORPHOLOGY_PAIR

}  // namespace qv
