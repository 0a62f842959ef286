/*
 * Compares the smoothing functions with a plain serial loop over several volume shapes, modes,
 * thresholds and thread counts. Results must be exactly equal, for float voxels too, so the
 * reference has to keep its precision and its order of additions. The functions work in place, so
 * each call gets a new copy of the input. The last two tests use no reference: one has results
 * worked out by hand, the other expects the input back.
 */
#include "tools/SmoothingFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "support/Volumes.h"

namespace qv {
namespace {

using test::Dims;

// The plain loop, voxel by voxel: single-precision weights and sums in the order dz, dy, dx.
template <typename V>
std::vector<V> referenceSmooth(const std::vector<V>& in, const Dims& d, std::optional<int> threshold, int side,
                               float sigma, bool cube, bool truncate) {
    // Reach of the window on either side of its centre: 1 for side 3, 0 for side 1, where a voxel
    // is its own only neighbour.
    const int H = side / 2;
    const int depth = cube ? side : 1;
    std::vector<float> w;
    float total = 0.0f;
    for (int i = 0; i < depth; ++i)
        for (int j = 0; j < side; ++j)
            for (int k = 0; k < side; ++k) {
                const int di = cube ? i - H : 0;
                const float q = static_cast<float>(di * di + (j - H) * (j - H) + (k - H) * (k - H)) / (sigma * sigma * 2.0f);
                // The exponential is taken in long double and rounded to float once. The constant
                // divisor cancels in sum / total, but leaving it out could change the last bits of
                // the float sums.
                const float weight = static_cast<float>(
                    std::exp(-static_cast<long double>(q)) / (2.0L * std::numbers::pi_v<long double> * sigma * sigma));
                w.push_back(weight);
                total += weight;
            }
    // Voxels that are skipped stay 0 and do not keep their input: those too near an edge and those
    // not above the threshold.
    std::vector<V> out(in.size(), V{0});
    for (int t = 0; t < d.T; ++t)
        for (int z = cube ? H : 0; z < (cube ? d.Z - H : d.Z); ++z)
            for (int y = H; y < d.Y - H; ++y)
                for (int x = H; x < d.X - H; ++x) {
                    // Volumes lie one after another along z. The bounds on z apply within each
                    // volume, so a window does not reach into the next time point.
                    const int s = t * d.Z + z;
                    // The threshold looks at the centre's input value alone; neighbours below it
                    // still enter the sum.
                    if (threshold && !(in[d.at(x, y, s)] > *threshold)) continue;
                    float sum = 0.0f;
                    // Walks the weights in the order they were pushed, so these three loops must
                    // nest as those above do.
                    size_t n = 0;
                    for (int dz = cube ? -H : 0; dz <= (cube ? H : 0); ++dz)
                        for (int dy = -H; dy <= H; ++dy)
                            for (int dx = -H; dx <= H; ++dx)
                                sum += static_cast<float>(in[d.at(x + dx, y + dy, s + dz)]) * w[n++];
                    const float v = sum / total;
                    // With -2.7, trunc gives -2 and nearbyint -3; in the default rounding mode
                    // nearbyint takes a half to the even number, so 2.5 gives 2.
                    out[d.at(x, y, s)] = static_cast<V>(truncate ? std::trunc(v) : std::nearbyint(v));
                }
    return out;
}

struct Case {
    Dims dims;
    int side;
    float sigma;
};

const Case kCases[] = {
    {{10, 9, 8, 1}, 3, 2.0f}, {{10, 9, 8, 2}, 3, 1.25f}, {{12, 11, 9, 1}, 5, 1.5f},
    {{8, 8, 6, 2}, 1, 2.0f},   // half-width 0
    {{9, 9, 2, 1}, 3, 2.0f},   // too thin for the cube: all 0 there
};

TEST(SmoothingFilter, SixteenBitMatchesPlainLoopForEveryModeAndWorkerCount) {
    const SmoothingMode modes[] = {desktopSmoothingMode(1), desktopSmoothingMode(8), perfusionSmoothingMode};
    unsigned seed = 3;
    for (const auto& c : kCases)
        for (const auto& mode : modes)
            for (int threshold : {-2000, 0, 120}) {
                // Inputs run from -300 to 700, so the threshold -2000 lets every voxel through,
                // while 0 and 120 split them.
                const auto input = test::randomVolume<int16_t>(c.dims, -300, 700, seed++);
                const auto expected = referenceSmooth(input, c.dims, threshold, c.side, c.sigma,
                                                      mode.shape == Neighbourhood::Cube,
                                                      mode.rounding == Rounding::TowardZero);
                for (int threads : test::kThreadCounts) {
                    auto buffer = input;
                    SMOOTHBUFF16(buffer, c.dims.X, c.dims.Y, c.dims.Z, c.dims.T, threshold, c.side, c.sigma, mode, threads);
                    ASSERT_EQ(buffer, expected) << "side " << c.side << " threshold " << threshold << " threads " << threads;
                }
            }
}

TEST(SmoothingFilter, EightAndThirtyTwoBitSmoothEveryInteriorVoxel) {
    unsigned seed = 70;
    for (const auto& c : kCases) {
        const auto in8 = test::randomVolume<uint8_t>(c.dims, 0, 255, seed++);
        const auto in32 = test::randomVolume<float>(c.dims, -500, 500, seed++);
        // No threshold, the cube and truncation: float results are whole numbers as well.
        const auto expected8 = referenceSmooth(in8, c.dims, std::nullopt, c.side, c.sigma, true, true);
        const auto expected32 = referenceSmooth(in32, c.dims, std::nullopt, c.side, c.sigma, true, true);
        for (int threads : test::kThreadCounts) {
            auto b8 = in8;
            auto b32 = in32;
            SMOOTHBUFF8(b8, c.dims.X, c.dims.Y, c.dims.Z, c.dims.T, c.side, c.sigma, threads);
            SMOOTHBUFF32(b32, c.dims.X, c.dims.Y, c.dims.Z, c.dims.T, c.side, c.sigma, threads);
            ASSERT_EQ(b8, expected8);
            ASSERT_EQ(b32, expected32);
        }
    }
}

// A uniform 100 sums to 99.99999 over the cube: truncation gives 99, rounding 100.
TEST(SmoothingFilter, UniformRegionAndThresholdRule) {
    const Dims d{7, 7, 5, 1};
    std::vector<int16_t> uniform(static_cast<size_t>(d.count()), 100);
    // With side 3, x and y from 1 to 5 are interior, so the 0 expected here comes from the
    // threshold 50 and not from the edge. The voxel also lies outside the window of (2, 2, 2).
    uniform[d.at(5, 5, 2)] = 40;  // at or below the threshold: becomes 0
    struct Row {
        SmoothingMode mode;
        int16_t centre;   // (2, 2, 2): every neighbour 100
        int16_t edgeRow;  // (2, 0, 2): on the y edge
        int16_t face;     // (2, 2, 0): on the z face
    };
    // Mode 1 uses the cube, which at z = 0 would need a slice at -1, so the face is 0. Mode 2
    // stays within the slice and gives 100 there. The row y = 0 lacks a neighbour in both.
    const Row rows[] = {
        {desktopSmoothingMode(1), 99, 0, 0},
        {desktopSmoothingMode(2), 100, 0, 100},
    };
    for (const auto& r : rows) {
        auto b = uniform;
        SMOOTHBUFF16(b, d.X, d.Y, d.Z, d.T, 50, 3, 2.0f, r.mode, 2);
        EXPECT_EQ(b[d.at(2, 2, 2)], r.centre);
        EXPECT_EQ(b[d.at(2, 0, 2)], r.edgeRow);
        EXPECT_EQ(b[d.at(2, 2, 0)], r.face);
        EXPECT_EQ(b[d.at(5, 5, 2)], 0);
    }
}

TEST(SmoothingFilter, KernelWithoutCentreOrWidthLeavesBufferUnchanged) {
    const Dims d{6, 6, 4, 1};
    const auto input = test::randomVolume<int16_t>(d, 0, 100, 5);
    // An even side has no middle voxel, and a sigma of 0 would divide by zero. NAN is listed
    // because every ordered comparison with it is false, so a check for sigma <= 0 alone would let
    // it pass.
    const std::pair<int, float> bad[] = {{2, 2.0f}, {0, 2.0f}, {-3, 2.0f}, {3, 0.0f}, {3, -1.0f}, {3, NAN}};
    for (auto [side, sigma] : bad) {
        auto b = input;
        SMOOTHBUFF16(b, d.X, d.Y, d.Z, d.T, 0, side, sigma, desktopSmoothingMode(1), 1);
        EXPECT_EQ(b, input) << side << " " << sigma;
    }
}

}  // namespace
}  // namespace qv
