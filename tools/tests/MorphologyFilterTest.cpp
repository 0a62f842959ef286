/*
 * Checks the dilation, erosion, closing, opening and label expansion filters against slow plain
 * loops that define the expected result voxel by voxel. Seeded random volumes go once through the
 * reference and then through the filter with different thread counts, and the buffers must be
 * equal, so a result may not depend on how the work is divided. The filters change their buffer in
 * place, hence each run starts from a new copy. Smaller tests place voxels by hand or pin the
 * choice between cube and square.
 */
#include "tools/MorphologyFilter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/Volumes.h"
#include "tools/LabelExpandFilter.h"

namespace qv {
namespace {

using test::Dims;

// The plain loop: passes over the voxels whose neighbourhood fits, the extreme of the cube of
// the phase or of the square of the slice, everything else 0, each pass on the one before.
template <typename V>
std::vector<V> referenceMorphology(std::vector<V> in, const Dims& d, int cycles, int r, bool dilate, bool cube) {
    std::vector<V> out(in.size(), V{0});
    // Each pass leaves a margin of r zero voxels that the next one reads. A second erosion of
    // non-negative input is therefore 0 in the outer 2r voxels.
    for (int pass = 0; pass < cycles; ++pass) {
        std::fill(out.begin(), out.end(), V{0});
        for (int t = 0; t < d.T; ++t)
            for (int z = cube ? r : 0; z < (cube ? d.Z - r : d.Z); ++z)
                for (int y = r; y < d.Y - r; ++y)
                    for (int x = r; x < d.X - r; ++x) {
                        // float holds each uint8_t and int16_t value exactly. Starting from the
                        // voxel itself, not from 0, keeps a maximum of negative values right.
                        float best = static_cast<float>(in[d.at(x, y, t * d.Z + z)]);
                        for (int dz = cube ? -r : 0; dz <= (cube ? r : 0); ++dz)
                            for (int dy = -r; dy <= r; ++dy)
                                for (int dx = -r; dx <= r; ++dx) {
                                    const float v = static_cast<float>(in[d.at(x + dx, y + dy, t * d.Z + z + dz)]);
                                    best = dilate ? std::max(best, v) : std::min(best, v);
                                }
                        // Rounding matters only for fractional float values on the square, as a
                        // float on the cube keeps its fraction. In the default rounding mode 2.5
                        // becomes 2.
                        if (!cube || !std::is_same_v<V, float>) best = std::nearbyint(best);
                        out[d.at(x, y, t * d.Z + z)] = static_cast<V>(best);
                    }
        in = out;
    }
    return out;
}

struct Case {
    Dims dims;
    int cycles;
    int radius;
};

// With 4 columns and radius 2, x runs from 2 to below 2, so nothing is computed. With 3 slices the
// cube has no z either, while the square still visits z 0 to 2.
const Case kCases[] = {
    {{9, 8, 7, 1}, 1, 1}, {{9, 8, 7, 2}, 2, 1}, {{12, 11, 9, 1}, 1, 2}, {{10, 9, 8, 2}, 2, 2},
    {{6, 7, 5, 3}, 1, 0},  // radius 0: the buffer comes back unchanged
    {{4, 9, 9, 1}, 1, 2},  // 2r + 1 wider than the rows: all 0
    {{9, 9, 3, 1}, 1, 2},  // 2r + 1 deeper than a phase: all 0 on the cube only
    {{8, 8, 4, 2}, 0, 1},  // no pass: all 0
    {{8, 8, 4, 2}, -1, 1},
};

// The expected buffer is computed once per volume and shape, and every thread count has to
// reproduce it exactly.
template <typename V>
void checkAgainstReference(void (*filter)(std::span<V>, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                          Neighbourhood, int),
                           bool dilate) {
    unsigned seed = 1;
    for (const auto& c : kCases)
        for (auto shape : {Neighbourhood::Cube, Neighbourhood::Square}) {
            // Values up to 200 fit uint8_t as well. The seed restarts at 1 in each call, so a
            // failing case can be repeated.
            const auto input = test::randomVolume<V>(c.dims, 0, 200, seed++);
            const auto expected = referenceMorphology(input, c.dims, c.cycles, c.radius, dilate,
                                                      shape == Neighbourhood::Cube);
            for (int threads : test::kThreadCounts) {
                auto buffer = input;
                filter(buffer, c.dims.X, c.dims.Y, c.dims.Z, c.dims.T, c.cycles, c.radius, shape, threads);
                ASSERT_EQ(buffer, expected) << "dims " << c.dims.X << "x" << c.dims.Y << "x" << c.dims.Z << "x"
                                            << c.dims.T << " cycles " << c.cycles << " radius " << c.radius
                                            << " cube " << (shape == Neighbourhood::Cube) << " threads " << threads;
            }
        }
}

TEST(MorphologyFilter, DilationMatchesPlainLoopForEveryTypeAndWorkerCount) {
    checkAgainstReference<uint8_t>(MORPHDILATEBUFF8, true);
    checkAgainstReference<int16_t>(MORPHDILATEBUFF16, true);
    checkAgainstReference<float>(MORPHDILATEBUFF32, true);
}

TEST(MorphologyFilter, ErosionMatchesPlainLoopForEveryTypeAndWorkerCount) {
    checkAgainstReference<uint8_t>(MORPHERODEBUFF8, false);
    checkAgainstReference<int16_t>(MORPHERODEBUFF16, false);
    checkAgainstReference<float>(MORPHERODEBUFF32, false);
}

// Covers the whole int16_t range, where clamping at 0 or negating in 16 bits would give wrong
// extremes.
TEST(MorphologyFilter, NegativeValuesAndTheirExtremes) {
    const Dims d{7, 7, 7, 1};
    const auto input = test::randomVolume<int16_t>(d, -32768, 32767, 99);
    for (bool dilate : {true, false}) {
        auto buffer = input;
        (dilate ? MORPHDILATEBUFF16 : MORPHERODEBUFF16)(buffer, d.X, d.Y, d.Z, d.T, 1, 1, Neighbourhood::Cube, 3);
        EXPECT_EQ(buffer, referenceMorphology(input, d, 1, 1, dilate, true));
    }
}

// Two maxima over radius 3 reach as far as one over radius 6. Nearer than 6 to a face the results
// differ, because the single pass writes 0 there while the second small pass still computes from
// index 3 on. In 15 x 14 x 13 this leaves 3 x 2 x 1 voxels to compare.
TEST(MorphologyFilter, TwoPassesOfRadiusThreeEqualOnePassOfRadiusSixInside) {
    const Dims d{15, 14, 13, 1};
    const auto input = test::randomVolume<int16_t>(d, 0, 1000, 7);
    auto twice = input, once = input;
    MORPHDILATEBUFF16(twice, d.X, d.Y, d.Z, d.T, 2, 3, Neighbourhood::Cube, 2);
    MORPHDILATEBUFF16(once, d.X, d.Y, d.Z, d.T, 1, 6, Neighbourhood::Cube, 2);
    for (int z = 6; z < d.Z - 6; ++z)
        for (int y = 6; y < d.Y - 6; ++y)
            for (int x = 6; x < d.X - 6; ++x) EXPECT_EQ(twice[d.at(x, y, z)], once[d.at(x, y, z)]);
}

// Closing dilates and then erodes, opening does the reverse. The second half reads the zero margin
// of the first, so at radius 1 a closed slice of this non-negative input is 0 two voxels deep.
TEST(MorphologyFilter, ClosingAndOpeningChainTheHalves) {
    const Dims d{10, 9, 8, 2};
    const auto input = test::randomVolume<int16_t>(d, 0, 50, 11);
    for (auto shape : {Neighbourhood::Cube, Neighbourhood::Square}) {
        const bool cube = shape == Neighbourhood::Cube;
        auto closed = input, opened = input;
        MORPHCLOSEBUFF16(closed, d.X, d.Y, d.Z, d.T, 1, 1, shape, 3);
        MORPHOPENBUFF16(opened, d.X, d.Y, d.Z, d.T, 1, 1, shape, 3);
        EXPECT_EQ(closed, referenceMorphology(referenceMorphology(input, d, 1, 1, true, cube), d, 1, 1, false, cube));
        EXPECT_EQ(opened, referenceMorphology(referenceMorphology(input, d, 1, 1, false, cube), d, 1, 1, true, cube));
    }
}

// With several processors the cube is kept up to 1,474,560 voxels over all phases. 512 x 512 x 3
// is 786,432, but 3 phases make 2,359,296 and so the square.
TEST(MorphologyFilter, DesktopNeighbourhoodFollowsProcessorsAndSize) {
    struct Row {
        int32_t nbcpu, X, Y, Z, T;
        Neighbourhood expected;
    };
    const Row rows[] = {
        {8, 512, 512, 5, 1, Neighbourhood::Cube},     // 1,310,720 voxels
        {8, 1474560, 1, 1, 1, Neighbourhood::Cube},   // exactly at the limit
        {2, 1474561, 1, 1, 1, Neighbourhood::Square},
        {4, 512, 512, 10, 1, Neighbourhood::Square},
        {1, 512, 512, 300, 1, Neighbourhood::Cube},
        {-1, 512, 512, 300, 1, Neighbourhood::Cube},  // a failed processor query
        {8, 512, 512, 3, 3, Neighbourhood::Square},   // phases count too
    };
    for (const auto& r : rows) EXPECT_EQ(morphologyNeighbourhood(r.nbcpu, r.X, r.Y, r.Z, r.T), r.expected) << r.nbcpu;
}

// The plain loop of the expansion: every interior non-zero voxel paints its cube, later ones
// over earlier ones.
template <typename V>
std::vector<V> referenceExpand(const std::vector<V>& in, const Dims& d, int r) {
    // Labels are read from the input and painted here, so a painted voxel is not expanded again.
    std::vector<V> out(in.size(), V{0});
    for (int t = 0; t < d.T; ++t)
        for (int z = r; z < d.Z - r; ++z)
            for (int y = r; y < d.Y - r; ++y)
                for (int x = r; x < d.X - r; ++x) {
                    const V v = in[d.at(x, y, t * d.Z + z)];
                    // Painting zeros would wipe out labels laid down by earlier voxels.
                    if (v == V{0}) continue;
                    for (int dz = -r; dz <= r; ++dz)
                        for (int dy = -r; dy <= r; ++dy)
                            for (int dx = -r; dx <= r; ++dx) out[d.at(x + dx, y + dy, t * d.Z + z + dz)] = v;
                }
    return out;
}

TEST(LabelExpandFilter, MatchesPlainLoopForEveryTypeAndWorkerCount) {
    // Radius 0 paints only the voxel itself, so the labels stay as they are. Four slices at radius
    // 2 have no interior, so everything becomes 0.
    const Case cases[] = {{{11, 10, 9, 1}, 1, 1}, {{12, 11, 10, 2}, 1, 2}, {{7, 7, 7, 2}, 1, 0}, {{9, 9, 4, 1}, 1, 2}};
    unsigned seed = 40;
    for (const auto& c : cases)
        for (int sparsity : {3, 40}) {  // dense labels, and a few labels among zeros
            auto labels = test::randomVolume<int16_t>(c.dims, 0, sparsity, seed++);
            // Drawn values 0, 1 and 2 become labels 1, 8 and 15, and higher ones become 0. These
            // labels also fit uint8_t and float, so one expected buffer can be converted for the
            // other types.
            for (auto& v : labels) v = v > 2 ? int16_t{0} : static_cast<int16_t>(v * 7 + 1);
            const auto expected = referenceExpand(labels, c.dims, c.radius);
            for (int threads : test::kThreadCounts) {
                auto b16 = labels;
                MORPHEXPANDBUFF16(b16, c.dims.X, c.dims.Y, c.dims.Z, c.dims.T, c.radius, threads);
                ASSERT_EQ(b16, expected) << "radius " << c.radius << " threads " << threads;
                std::vector<uint8_t> b8(labels.begin(), labels.end());
                MORPHEXPANDBUFF8(b8, c.dims.X, c.dims.Y, c.dims.Z, c.dims.T, c.radius, threads);
                ASSERT_EQ(b8, std::vector<uint8_t>(expected.begin(), expected.end()));
                std::vector<float> b32(labels.begin(), labels.end());
                MORPHEXPANDBUFF32(b32, c.dims.X, c.dims.Y, c.dims.Z, c.dims.T, c.radius, threads);
                ASSERT_EQ(b32, std::vector<float>(expected.begin(), expected.end()));
            }
        }
}

// The 5 covers x 2 to 4 and the 9 covers x 3 to 5. The 9 wins the overlap, even at the voxel that
// held the 5, so only x = 2 keeps 5.
TEST(LabelExpandFilter, OverlapTakesTheLaterVoxelAndFaceVoxelsVanish) {
    const Dims d{8, 8, 8, 1};
    std::vector<int16_t> v(static_cast<size_t>(d.count()), 0);
    v[d.at(3, 3, 3)] = 5;
    v[d.at(4, 3, 3)] = 9;  // later in buffer order
    v[d.at(0, 7, 7)] = 4;  // on a face, reached by no interior cube
    MORPHEXPANDBUFF16(v, d.X, d.Y, d.Z, d.T, 1, 2);
    EXPECT_EQ(v[d.at(2, 3, 3)], 5);
    EXPECT_EQ(v[d.at(3, 3, 3)], 9);
    EXPECT_EQ(v[d.at(4, 4, 4)], 9);
    EXPECT_EQ(v[d.at(5, 2, 2)], 9);
    EXPECT_EQ(v[d.at(0, 7, 7)], 0);
}

}  // namespace
}  // namespace qv
