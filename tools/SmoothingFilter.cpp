#include "tools/SmoothingFilter.h"

// The build's -O2 leaves loops of unknown length unvectorised, and these loops over rows are
// the filter's whole cost. Vectorising them changes no result: every voxel still combines its
// values in the same order, and nothing is reassociated without fast-math.
#pragma GCC optimize("O3")

#include <algorithm>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "tools/SliceRuns.h"
#include "tools/WorkingVolume.h"

namespace qv {

namespace {

struct Kernel {
    int32_t side = 0;
    int32_t half = 0;
    int32_t depth = 1;           // side for the cube, 1 for the square
    std::vector<float> weights;  // [dz][dy][dx]
    float total = 0.0f;
};

// The weights keep the plane Gaussian's factor 1/(2π·σ²) also for the cube; it cancels in the
// division by their sum. The exponent is single precision, the exponential extended, and the
// weights and their sum single again: that mix decides the last bit of every result.
Kernel makeKernel(int32_t side, float sigma, Neighbourhood shape) {
    Kernel k;
    k.side = side;
    k.half = side / 2;
    k.depth = shape == Neighbourhood::Cube ? side : 1;
    const float twoSigmaSq = sigma * sigma * 2.0f;
    const long double norm = 2.0L * std::numbers::pi_v<long double> * sigma * sigma;
    for (int32_t i = 0; i < k.depth; ++i)
        for (int32_t j = 0; j < side; ++j)
            for (int32_t l = 0; l < side; ++l) {
                const int32_t di = shape == Neighbourhood::Cube ? i - k.half : 0;
                const int32_t sumSq = di * di + (j - k.half) * (j - k.half) + (l - k.half) * (l - k.half);
                const float q = static_cast<float>(sumSq) / twoSigmaSq;
                const float w = static_cast<float>(std::exp(-static_cast<long double>(q)) / norm);
                k.weights.push_back(w);
                k.total += w;
            }
    return k;
}

template <VoxelType V>
void smooth(std::span<V> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, std::optional<int32_t> threshold,
            int32_t side, float sigma, SmoothingMode mode, int threads) {
    const int64_t n = checkedVoxelCount<V>(buffer, X, Y, Z, T);
    if (n <= 0 || side < 1 || side % 2 == 0 || !(sigma > 0.0f)) return;
    const Kernel k = makeKernel(side, sigma, mode.shape);
    const int32_t H = k.half;
    const bool cube = mode.shape == Neighbourhood::Cube;
    const int64_t plane = int64_t{X} * Y;
    // The square reads its own slice only, so a copy of that slice will do; the cube reads the
    // neighbouring slices too and needs the whole volume as it was. Fresh memory is expensive:
    // the copy is made only where it is needed, by the workers.
    WorkingVolume<V> copy = cube ? makeWorkingVolume<V>(static_cast<size_t>(n)) : nullptr;
    if (cube)
        forEachSliceRun(Z * T, threads, [&](int32_t first, int32_t last) {
            std::copy(buffer.data() + first * plane, buffer.data() + last * plane, copy.get() + first * plane);
        });
    forEachSliceRun(Z * T, threads, [&](int32_t first, int32_t last) {
        std::vector<float> sum(static_cast<size_t>(X));
        std::vector<V> sliceCopy(cube ? 0 : static_cast<size_t>(plane));
        for (int32_t s = first; s < last; ++s) {
            V* dst = buffer.data() + s * plane;
            const V* in = cube ? copy.get() + s * plane : sliceCopy.data();  // slice s as it was
            if (!cube) std::copy(dst, dst + plane, sliceCopy.begin());
            std::fill(dst, dst + plane, V{0});
            const int32_t z = s % Z;
            if (cube && (z < H || z >= Z - H)) continue;
            const int32_t dzLow = cube ? -H : 0;
            for (int32_t y = H; y < Y - H; ++y) {
                std::fill(sum.begin(), sum.end(), 0.0f);
                // Kernel positions outermost and x innermost: every voxel still adds its
                // products in the order dz, dy, dx.
                const float* w = k.weights.data();
                for (int32_t dz = dzLow; dz <= -dzLow; ++dz)
                    for (int32_t dy = -H; dy <= H; ++dy) {
                        const V* row = in + int64_t{dz} * plane + int64_t{y + dy} * X;
                        for (int32_t dx = -H; dx <= H; ++dx, ++w) {
                            const float weight = *w;
                            for (int32_t x = H; x < X - H; ++x)
                                sum[static_cast<size_t>(x)] += static_cast<float>(row[x + dx]) * weight;
                        }
                    }
                const V* centre = in + int64_t{y} * X;
                V* out = dst + int64_t{y} * X;
                for (int32_t x = H; x < X - H; ++x) {
                    if (threshold && !(centre[x] > *threshold)) continue;
                    const float v = sum[static_cast<size_t>(x)] / k.total;
                    const float whole = mode.rounding == Rounding::TowardZero ? std::trunc(v) : std::nearbyint(v);
                    out[x] = saturate<V>(whole);
                }
            }
        }
    });
}

}  // namespace

SmoothingMode desktopSmoothingMode(int32_t nbcpu) {
    return nbcpu >= 2 ? SmoothingMode{Neighbourhood::Square, Rounding::NearestEven}
                      : SmoothingMode{Neighbourhood::Cube, Rounding::TowardZero};
}

void SMOOTHBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t threshold,
                  int32_t VOXNB, float SIGMA, SmoothingMode mode, int threads) {
    smooth(buffer, X, Y, Z, T, threshold, VOXNB, SIGMA, mode, threads);
}

void SMOOTHBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t VOXNB, float SIGMA,
                 int threads) {
    smooth(buffer, X, Y, Z, T, std::nullopt, VOXNB, SIGMA, {Neighbourhood::Cube, Rounding::TowardZero}, threads);
}

void SMOOTHBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t VOXNB, float SIGMA,
                  int threads) {
    smooth(buffer, X, Y, Z, T, std::nullopt, VOXNB, SIGMA, {Neighbourhood::Cube, Rounding::TowardZero}, threads);
}

}  // namespace qv
