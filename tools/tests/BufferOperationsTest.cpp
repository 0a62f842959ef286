/*
 * Tests the in-place buffer operations and the line angles on inputs small enough to work out by
 * hand. Most buffers encode their own positions, as phase tags or flat indexes, so a misplaced
 * voxel can be traced to where it came from. The operations take a flat buffer and its four sizes,
 * which must multiply to no more than the buffer's length.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "support/Volumes.h"
#include "tools/ByteOrderSwap.h"
#include "tools/LineAngles.h"
#include "tools/MaskedMeanFilter.h"
#include "tools/PhaseCloning.h"
#include "tools/SmallClusterRemoval.h"
#include "tools/ThresholdFilter.h"
#include "tools/VolumeMirroring.h"

namespace qv {
namespace {

using test::Dims;

// A 2 x 2 x 1 volume of T phases; phase t holds the value (t + 1) · 10 + voxel index.
std::vector<int16_t> phases(int T, const std::vector<int>& zeroPhases) {
    std::vector<int16_t> v;
    for (int t = 0; t < T; ++t)
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<int16_t>((t + 1) * 10 + i));
    // These phases stand for the ones a cloning has just added: T already counts them and they
    // still hold 0.
    for (int t : zeroPhases) std::fill(v.begin() + t * 4, v.begin() + t * 4 + 4, int16_t{0});
    return v;
}

// Integer division drops the voxel index, so 30 gives 3. Only the first voxel of a phase is read,
// which is why the cloning test checks the others separately.
std::vector<int> phaseTags(const std::vector<int16_t>& v) {  // each phase's tens, 0 when the phase is 0
    std::vector<int> tags;
    for (size_t i = 0; i < v.size(); i += 4) tags.push_back(v[i] / 10);
    return tags;
}

TEST(PhaseCloning, BaselineAndEndlineFillTheGrownPhases) {
    struct Case {
        bool baseline;
        int T, cycles;
        std::vector<int> zeroPhases;
        std::vector<int> expected;
    };
    // Tags are one more than the phase index: phase 2 shows as 3. In the first case phases 0 and 1
    // are empty and both take tag 3.
    const Case cases[] = {
        {true, 7, 2, {0, 1}, {3, 3, 3, 4, 5, 6, 7}},   // new phases 0, 1 copy phase 2
        {false, 7, 2, {5, 6}, {1, 2, 3, 4, 5, 5, 5}},  // new phases 5, 6 copy phase 4
        {true, 5, 0, {}, {1, 2, 3, 4, 5}},
        {false, 5, 0, {}, {1, 2, 3, 4, 5}},
        {true, 3, 3, {0, 1, 2}, {0, 0, 0}},            // no source phase: unchanged
        {false, 3, 3, {0, 1, 2}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto v = phases(c.T, c.zeroPhases);
        (c.baseline ? BCLONEBUFF16 : ECLONEBUFF16)(v, 2, 2, 1, c.T, 0, c.cycles);
        EXPECT_EQ(phaseTags(v), c.expected) << c.baseline << " " << c.T << " " << c.cycles;
        // Every voxel of a copied phase matches the source's, not only the first.
        for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i] % 10, v[i] == 0 ? 0 : static_cast<int>(i % 4));
    }
}

TEST(VolumeMirroring, EachAxisAndItsInverse) {
    const Dims d{3, 2, 2, 2};
    std::vector<int16_t> v(static_cast<size_t>(d.count()));
    std::iota(v.begin(), v.end(), int16_t{0});  // value = flat index
    struct Case {
        void (*mirror)(std::span<int16_t>, int32_t, int32_t, int32_t, int32_t);
        Dims dims;
        std::vector<int16_t> firstEight;
    };
    // Eight values reach past the first slice of six. The y mirror therefore shows 9 at index 6,
    // from the second row of slice 1, and the z mirror shows 0 there, from slice 0. The last two
    // cases reshape the same 24 voxels so that the mirrored axis has length 1.
    const Case cases[] = {
        {XREVERTBUFF16, d, {2, 1, 0, 5, 4, 3, 8, 7}},
        {YREVERTBUFF16, d, {3, 4, 5, 0, 1, 2, 9, 10}},
        {ZREVERTBUFF16, d, {6, 7, 8, 9, 10, 11, 0, 1}},   // within phase 0
        {TREVERTBUFF16, d, {12, 13, 14, 15, 16, 17, 18, 19}},
        {TREVERTBUFF16, {3, 2, 4, 1}, {0, 1, 2, 3, 4, 5, 6, 7}},  // one phase: unchanged
        {ZREVERTBUFF16, {3, 2, 1, 4}, {0, 1, 2, 3, 4, 5, 6, 7}},  // one slice: unchanged
    };
    for (const auto& c : cases) {
        auto b = v;
        c.mirror(b, c.dims.X, c.dims.Y, c.dims.Z, c.dims.T);
        EXPECT_EQ(std::vector<int16_t>(b.begin(), b.begin() + 8), c.firstEight);
        c.mirror(b, c.dims.X, c.dims.Y, c.dims.Z, c.dims.T);
        // Compares the whole buffer after the second mirror, beyond the eight values checked
        // above.
        EXPECT_EQ(b, v);
    }
    std::vector<float> f{1.5f, 2.5f, 3.5f};
    XREVERTBUFF32(f, 3, 1, 1, 1);
    EXPECT_EQ(f, (std::vector<float>{3.5f, 2.5f, 1.5f}));
    std::vector<uint8_t> u{1, 2, 3, 4};
    YREVERTBUFF8(u, 2, 2, 1, 1);
    EXPECT_EQ(u, (std::vector<uint8_t>{3, 4, 1, 2}));
}

TEST(MaskedMeanFilter, MeanOfNonZeroNeighboursInBufferOrder) {
    const Dims d{4, 3, 3, 1};  // interior voxels (1,1,1) and (2,1,1)
    std::vector<int16_t> v(static_cast<size_t>(d.count()), 0);
    v[d.at(1, 1, 1)] = 10;
    v[d.at(2, 1, 1)] = 21;
    v[d.at(3, 1, 1)] = 2;  // on a face: read, never replaced
    auto b = v;
    MEANBUFF16(b, d.X, d.Y, d.Z, d.T);
    EXPECT_EQ(b[d.at(1, 1, 1)], 16);  // (10 + 21) / 2 = 15.5 -> 16
    // The left neighbour was already replaced by 16. Reading its old value would give (10 + 21 +
    // 2) / 3 = 11, so this fixes both the scan order and the in-place update.
    EXPECT_EQ(b[d.at(2, 1, 1)], 13);  // (16 + 21 + 2) / 3 = 13: sees the new value
    EXPECT_EQ(b[d.at(3, 1, 1)], 2);
    std::vector<float> f(v.begin(), v.end());
    MEANBUFF32(f, d.X, d.Y, d.Z, d.T);
    // Floats are not rounded, so 15.5 itself goes into the next mean.
    EXPECT_FLOAT_EQ(f[d.at(1, 1, 1)], 15.5f);
    EXPECT_FLOAT_EQ(f[d.at(2, 1, 1)], (15.5f + 21.0f + 2.0f) / 3.0f);
    std::vector<int16_t> alone(27, 0);
    // Index 13 is the centre (1,1,1) of the 3 x 3 x 3 volume. Its only non-zero value is its own,
    // so the mean stays 7; counting the zeros would give 7 / 27.
    alone[13] = 7;
    MEANBUFF16(alone, 3, 3, 3, 1);
    EXPECT_EQ(alone[13], 7);
}

TEST(SmallClusterRemoval, IsolatedPairsGoAndBlocksStay) {
    const Dims d{6, 6, 3, 1};
    struct Case {
        std::vector<std::pair<int, int>> voxels;  // (x, y) in slice 1
        int survivors;
    };
    const Case cases[] = {
        {{{2, 2}}, 0},
        {{{2, 2}, {3, 2}}, 0},  // the first counts two and goes; the second then counts one
        {{{2, 2}, {3, 2}, {2, 3}, {3, 3}}, 4},
        {{{1, 1}, {4, 4}}, 0},
    };
    for (const auto& c : cases) {
        std::vector<int16_t> v(static_cast<size_t>(d.count()), 0);
        // Coordinates 1 to 4 in slice 1 keep the marked voxels off the faces of the 6 x 6 x 3
        // volume.
        for (auto [x, y] : c.voxels) v[d.at(x, y, 1)] = 5;
        REMOVESMALLCLUSTERSBUFF16(v, d.X, d.Y, d.Z, d.T, 1);
        EXPECT_EQ(std::count(v.begin(), v.end(), int16_t{5}), c.survivors);
    }
}

TEST(ThresholdFilter, ClearsOnlyValuesBelowTheLimit) {
    std::vector<int16_t> ct{-2048, -1025, -1024, -1023, 0, 40};
    THRBUFF16(ct, 6, 1, 1, 1, -1024);
    // Values below the limit become 0 and not the limit, so -2048 ends up above -1024, while -1024
    // itself stays.
    EXPECT_EQ(ct, (std::vector<int16_t>{0, 0, -1024, -1023, 0, 40}));
    std::vector<uint8_t> u{0, 9, 10, 200};
    THRBUFF8(u, 4, 1, 1, 1, 10);
    EXPECT_EQ(u, (std::vector<uint8_t>{0, 0, 10, 200}));
    std::vector<float> f{9.5f, 10.0f, 10.25f};
    THRBUFF32(f, 3, 1, 1, 1, 10);
    EXPECT_EQ(f, (std::vector<float>{0.0f, 10.0f, 10.25f}));
}

TEST(ByteOrderSwap, ReversesTheBytesOfEveryElement) {
    std::vector<int16_t> s{0x0102, -2, 0};
    SWAPBUFF16(s, 3, 1, 1, 1);
    // -2 is 0xFFFE and becomes 0xFEFF.
    EXPECT_EQ(s, (std::vector<int16_t>{0x0201, static_cast<int16_t>(0xFEFF), 0}));
    std::vector<float> f{1.0f, -3.25f};
    SWAPBUFF32(f, 2, 1, 1, 1);
    uint32_t bits;
    // Copies the raw bits, since the swapped pattern no longer stands for a useful number. The
    // bytes 3F 80 00 00 turn into 00 00 80 3F.
    std::memcpy(&bits, &f[0], 4);
    EXPECT_EQ(bits, 0x0000803Fu);  // 1.0f is 0x3F800000
    SWAPBUFF32(f, 2, 1, 1, 1);
    EXPECT_EQ(f, (std::vector<float>{1.0f, -3.25f}));
    std::vector<uint8_t> u{1, 2};
    SWAPBUFF8(u, 2, 1, 1, 1);
    // A single byte has nothing to reverse.
    EXPECT_EQ(u, (std::vector<uint8_t>{1, 2}));
}

TEST(LineAngles, DirectionsAndAngles) {
    struct Case2D {
        float x1, x2, y1, y2, expected;
    };
    // The fields are in the order x1, x2, y1, y2, so the first case runs from (0,0) to (0,1).
    // Downward is 270, not -90.
    const Case2D cases2d[] = {{0, 0, 0, 1, 90}, {0, 0, 0, -1, 270}, {0, 1, 0, 0, 0}, {0, -1, 0, 0, 180}, {1, 2, 1, 2, 45}};
    for (const auto& c : cases2d) EXPECT_FLOAT_EQ(ANGLEOFLINE2D(c.x1, c.x2, c.y1, c.y2), c.expected);
    // Three x values come first, then three y and three z. The points are (0,0,0), (1,0,0) and
    // (0,1,0), and the angle is the one at point 1.
    EXPECT_FLOAT_EQ(ANGLEOFLINE3D(0, 1, 0, 0, 0, 1, 0, 0, 0), 90.0f);
    EXPECT_FLOAT_EQ(ANGLEOFLINE3D(0, 1, -1, 0, 0, 0, 0, 0, 0), 180.0f);
    EXPECT_FLOAT_EQ(ANGLEOFLINE3D(0, 1, 2, 0, 1, 2, 0, 1, 2), 0.0f);
    // With points 1 and 2 equal one arm has no length and so no direction; the expected result is
    // 0, not NaN.
    EXPECT_EQ(ANGLEOFLINE3D(0, 0, 1, 0, 0, 1, 0, 0, 1), 0.0f);  // point 1 on point 2
}

}  // namespace
}  // namespace qv
