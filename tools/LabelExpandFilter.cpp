#include "tools/LabelExpandFilter.h"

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

// An element takes the value of the last writer in buffer order among the non-zero interior
// voxels whose cube covers it: the one with the greatest (z, y, x). That choice separates by
// axis: the greatest z whose plane holds a writer in the y-by-x window, within it the greatest
// y whose row holds one in the x window, within that the greatest x. Each axis step keeps, per
// position, the value of the last non-zero candidate in its window (0 when none), so every
// element is computed on its own and the worker split cannot show in the result.

// out[i] = the last non-zero in[j] with j in [i - r, i + r] and j in [lo, hi], else 0, for the
// n positions of one line whose elements lie `stride` apart.
template <VoxelType V>
void lastInWindow(const V* in, V* out, int32_t n, int64_t stride, int32_t r, int32_t lo, int32_t hi,
                  std::vector<int32_t>& lastAt) {
    lastAt.resize(static_cast<size_t>(n));
    int32_t last = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (i >= lo && i <= hi && in[i * stride] != V{0}) last = i;
        lastAt[static_cast<size_t>(i)] = last;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = lastAt[static_cast<size_t>(std::min(i + r, n - 1))];
        out[i * stride] = (j >= 0 && j >= i - r) ? in[j * stride] : V{0};
    }
}

template <VoxelType V>
void expand(std::span<V> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t r, int threads) {
    const int64_t n = checkedVoxelCount<V>(buffer, X, Y, Z, T);
    if (n <= 0) return;
    r = std::max(r, 0);
    const int32_t slices = Z * T;
    const int64_t plane = int64_t{X} * Y;
    if (X < 2 * r + 1 || Y < 2 * r + 1 || Z < 2 * r + 1) {
        std::fill(buffer.begin(), buffer.begin() + n, V{0});
        return;
    }
    // The in-plane steps of a slice need that slice only; their results wait in one volume for
    // the z step, which writes straight into the buffer.
    auto planes = makeWorkingVolume<V>(static_cast<size_t>(n));
    forEachSliceRun(slices, threads, [&](int32_t first, int32_t last) {
        std::vector<int32_t> lastAt;
        std::vector<V> rows(static_cast<size_t>(plane));
        for (int32_t s = first; s < last; ++s) {
            const V* slice = buffer.data() + s * plane;
            for (int32_t y = 0; y < Y; ++y)
                lastInWindow(slice + int64_t{y} * X, rows.data() + int64_t{y} * X, X, 1, r, r, X - r - 1, lastAt);
            for (int32_t x = 0; x < X; ++x)
                lastInWindow(rows.data() + x, planes.get() + s * plane + x, Y, X, r, r, Y - r - 1, lastAt);
        }
    });
    // The z step stays within each phase.
    forEachSliceRun(slices, threads, [&](int32_t first, int32_t last) {
        for (int32_t s = first; s < last; ++s) {
            const int32_t t = s / Z;
            const int32_t z = s % Z;
            const V* phase = planes.get() + int64_t{t} * Z * plane;
            V* dst = buffer.data() + s * plane;
            // The window of slice z: slices z - r .. z + r of the phase, writers at r .. Z - r - 1.
            const int32_t hi = std::min(z + r, Z - r - 1);
            const int32_t lo = std::max(z - r, r);
            for (int64_t i = 0; i < plane; ++i) {
                V found{0};
                for (int32_t k = hi; k >= lo; --k) {
                    const V v = phase[int64_t{k} * plane + i];
                    if (v != V{0}) {
                        found = v;
                        break;
                    }
                }
                dst[i] = found;
            }
        }
    });
}

}  // namespace

void MORPHEXPANDBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t VOXNB,
                      int threads) {
    expand(buffer, X, Y, Z, T, VOXNB, threads);
}
void MORPHEXPANDBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t VOXNB,
                       int threads) {
    expand(buffer, X, Y, Z, T, VOXNB, threads);
}
void MORPHEXPANDBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t VOXNB,
                       int threads) {
    expand(buffer, X, Y, Z, T, VOXNB, threads);
}

}  // namespace qv
