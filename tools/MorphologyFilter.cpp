#include "tools/MorphologyFilter.h"

// The build's -O2 leaves loops of unknown length unvectorised, and these loops over rows are
// the filter's whole cost. Vectorising them changes no result: every voxel still combines its
// values in the same order, and nothing is reassociated without fast-math.
#pragma GCC optimize("O3")

#include <algorithm>
#include <memory>
#include <vector>

#include "tools/SliceRuns.h"
#include "tools/WorkingVolume.h"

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
    const bool cube = shape == Neighbourhood::Cube;
    // A slice's in-plane result depends on that slice only, so the square needs no copy of the
    // volume; the cube keeps the in-plane results of all slices for its z step, which then
    // writes straight into the buffer. Fresh memory is expensive: nothing else is allocated
    // at the volume's size.
    WorkingVolume<V> planes = cube ? makeWorkingVolume<V>(static_cast<size_t>(n)) : nullptr;
    for (int32_t pass = 0; pass < cycles; ++pass) {
        forEachSliceRun(slices, threads, [&](int32_t first, int32_t last) {
            std::vector<V> rowTmp(static_cast<size_t>(plane));
            std::vector<V> sliceTmp(cube ? 0 : static_cast<size_t>(plane));
            for (int32_t s = first; s < last; ++s) {
                V* slice = buffer.data() + s * plane;
                V* dst = cube ? planes.get() + s * plane : sliceTmp.data();
                planeExtreme<V, Max>(slice, rowTmp.data(), dst, X, Y, r);
                if (cube) continue;
                if constexpr (std::is_same_v<V, float>) {
                    // The per-slice path has always handed back whole numbers for float volumes.
                    for (auto& v : sliceTmp) v = static_cast<float>(roundHalfEven(double{v}));
                }
                std::copy(sliceTmp.begin(), sliceTmp.end(), slice);
            }
        });
        if (!cube) continue;
        forEachSliceRun(slices, threads, [&](int32_t first, int32_t last) {
            for (int32_t s = first; s < last; ++s) {
                V* dst = buffer.data() + s * plane;
                const int32_t z = s % Z;
                if (z < r || z >= Z - r) {
                    std::fill(dst, dst + plane, V{0});
                    continue;
                }
                // Border rows and columns of the in-plane results are 0, so they stay 0 here.
                const V* firstPlane = planes.get() + int64_t{s - r} * plane;
                std::copy(firstPlane, firstPlane + plane, dst);
                for (int32_t k = 1; k <= 2 * r; ++k) {
                    const V* p = planes.get() + int64_t{s - r + k} * plane;
                    for (int64_t i = 0; i < plane; ++i) dst[i] = Extreme<V, Max>::pick(dst[i], p[i]);
                }
            }
        });
    }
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
