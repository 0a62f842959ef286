#include "tools/MedianFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/Volumes.h"

namespace qv {
namespace {

using test::Dims;

// The plain loop, reading every neighbourhood from the unfiltered input.
template <typename V, typename Thr>
std::vector<V> referenceMedian(const std::vector<V>& in, const Dims& d, Thr threshold, bool cube) {
    std::vector<V> out = in;
    for (int t = 0; t < d.T; ++t)
        for (int z = cube ? 1 : 0; z < (cube ? d.Z - 1 : d.Z); ++z)
            for (int y = 1; y < d.Y - 1; ++y)
                for (int x = 1; x < d.X - 1; ++x) {
                    const int s = t * d.Z + z;
                    if (!(in[d.at(x, y, s)] > threshold)) continue;
                    std::vector<long double> values;
                    for (int dz = cube ? -1 : 0; dz <= (cube ? 1 : 0); ++dz)
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                const V v = in[d.at(x + dx, y + dy, s + dz)];
                                if (v > threshold) values.push_back(v);
                            }
                    out[d.at(x, y, s)] = static_cast<V>(std::nearbyint(static_cast<double>(MEDIANVALUE(values))));
                }
    return out;
}

TEST(MedianFilter, MatchesPlainLoopOnUnfilteredValuesForEveryWorkerCount) {
    // Rows of 18 and more voxels go through blocks of lanes, shorter ones voxel by voxel.
    const Dims dims[] = {{9, 8, 7, 1}, {8, 7, 5, 2}, {5, 5, 2, 1}, {3, 3, 3, 1}, {37, 6, 4, 2}, {18, 5, 3, 1}};
    unsigned seed = 21;
    for (const auto& d : dims)
        for (auto shape : {Neighbourhood::Cube, Neighbourhood::Square})
            for (int threshold : {-1, 50, -40000}) {
                const auto in16 = threshold == -40000 ? test::randomVolume<int16_t>(d, -32768, 32767, seed++)
                                                      : test::randomVolume<int16_t>(d, -50, 150, seed++);
                const auto expected = referenceMedian(in16, d, threshold, shape == Neighbourhood::Cube);
                for (int threads : test::kThreadCounts) {
                    auto b = in16;
                    MEDIANBUFF16(b, d.X, d.Y, d.Z, d.T, threshold, shape, threads);
                    ASSERT_EQ(b, expected) << "threshold " << threshold << " threads " << threads;
                }
            }
    for (const auto& d : dims) {
        const auto in8 = test::randomVolume<uint8_t>(d, 0, 20, seed++);
        const auto in32 = test::randomVolume<float>(d, -20, 20, seed++);
        for (int threads : test::kThreadCounts) {
            auto b8 = in8;
            auto b32 = in32;
            MEDIANBUFF8(b8, d.X, d.Y, d.Z, d.T, threads);
            MEDIANBUFF32(b32, d.X, d.Y, d.Z, d.T, threads);
            ASSERT_EQ(b8, referenceMedian(in8, d, 0, true));
            ASSERT_EQ(b32, referenceMedian(in32, d, 0.0f, true));
        }
    }
}

// A 3 x 3 x 3 volume has one interior voxel: its cube is the whole volume.
TEST(MedianFilter, CentreVoxelCases) {
    struct Case {
        std::vector<std::pair<int, int16_t>> set;  // flat index, value; all else 0
        int16_t expected;
    };
    const Case cases[] = {
        {{{13, 5}, {0, 8}}, 6},                // 5 and 8: 6.5 rounds to even 6
        {{{13, 5}, {26, 9}}, 7},               // 5 and 9: 7
        {{{13, 42}}, 42},                      // nothing else above the threshold: keeps its value
        {{{13, 3}, {1, 9}, {2, 9}, {3, 1}}, 6},  // 1 3 9 9 -> 6
        {{{13, 0}, {1, 9}, {2, 9}}, 0},        // not above the threshold: unchanged
    };
    for (const auto& c : cases) {
        std::vector<int16_t> b(27, 0);
        for (auto [i, v] : c.set) b[static_cast<size_t>(i)] = v;
        MEDIANBUFF16(b, 3, 3, 3, 1, 0, Neighbourhood::Cube, 1);
        EXPECT_EQ(b[13], c.expected);
    }
}

// A filtered voxel must not feed its later neighbours: a run of equal values beside a single
// high one gives the same answer in either scan direction.
TEST(MedianFilter, ReadsNeighboursBeforeTheyWereReplaced) {
    const Dims d{6, 3, 1, 1};
    std::vector<int16_t> row{0, 0, 0, 0, 0, 0, 10, 50, 10, 50, 10, 50, 0, 0, 0, 0, 0, 0};
    auto b = row;
    MEDIANBUFF16(b, d.X, d.Y, d.Z, d.T, 0, Neighbourhood::Square, 1);
    // (1,1): 10 50 10 -> 10; (2,1): 50 10 50 -> 50; (3,1): 10 50 10 -> 10; (4,1): 50 10 50 -> 50
    EXPECT_EQ(std::vector<int16_t>(b.begin() + 6, b.begin() + 12), (std::vector<int16_t>{10, 10, 50, 10, 50, 50}));
}

TEST(MedianFilter, MedianValueOfOddAndEvenCounts) {
    struct Case {
        std::vector<long double> values;
        long double expected;
    };
    const Case cases[] = {{{3}, 3}, {{9, 1, 5}, 5}, {{8, 5}, 6.5L}, {{4, 1, 3, 2}, 2.5L}, {{-1, -1, 7}, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(MEDIANVALUE(c.values), c.expected);
        const auto sorted = SORTEXTARRAY(c.values);
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
        EXPECT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), c.values.begin(), c.values.end()));
    }
}

}  // namespace
}  // namespace qv
