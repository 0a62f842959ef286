/*
 * Checks how one frame of a volume slot becomes voxels, a header and value counts. The tests of
 * prepareSlotFrame set up a slot, describe the request in a SlotFrame and compare the result with
 * values worked out here. Its counts are also what INITINT16 turns into a value range and an
 * automatic window, so both use the same bins. The last tests call MAKEBORG, INITUINT8 and
 * halvedVolume directly.
 */
#include <gtest/gtest.h>


#include "gpu/core/VolumePreparation.h"
#include "support/SlotFilling.h"

namespace qv::gpu {
namespace {

using testing::fillSlot;

// Distinct values that tell frame, slice, row and column apart.
int16_t position(int32_t x, int32_t y, int32_t z, int32_t t) { return static_cast<int16_t>(t * 1000 + z * 100 + y * 10 + x); }

TNIFTIHDR defaults() {
    TNIFTIHDR h;
    NII_CLEAR(h);
    return h;
}

// Each case runs with one thread and with three, and both must give the same voxels, header and
// counts.
TEST(VolumePreparation, FramesFastDisplayAndUnusableOverlays) {
    VolumeData five, flat, mismatched;
    fillSlot(five, 7, 5, 3, 5, position);
    fillSlot(flat, 4, 6, 1, 1, position);
    // Only the slice count differs from that of five, 2 against 3, which is enough to drop the
    // overlay. position never gives 500 for five, so a leaked overlay voxel would show.
    fillSlot(mismatched, 7, 5, 2, 1, [](int32_t, int32_t, int32_t, int32_t) { return int16_t{500}; });
    struct Case {
        const char* what;
        const VolumeData* slot;
        const VolumeData* overlay;
        int32_t frame;
        bool fast;
        TVec3i dims;
        int32_t frameRead, step;
    } cases[] = {
        {"frame 3 of 5", &five, nullptr, 2, false, {7, 5, 3}, 2, 1},
        {"frame 3 of 5, fast: 7 -> 4, 5 -> 2, 3 -> 2", &five, nullptr, 2, true, {4, 2, 2}, 2, 2},
        {"a frame past the last is the last", &five, nullptr, 8, false, {7, 5, 3}, 4, 1},
        {"a frame before the first is the first", &five, nullptr, -1, false, {7, 5, 3}, 0, 1},
        {"a dimension of 1 stays 1 in fast display", &flat, nullptr, 0, true, {2, 3, 1}, 0, 2},
        {"an overlay of other dimensions is left out", &five, &mismatched, 0, false, {7, 5, 3}, 0, 1},
    };
    for (const Case& c : cases) {
        for (int threads : {1, 3}) {
            SlotFrame in;
            in.slot = c.slot;
            in.overlay = c.overlay;
            in.frame = c.frame;
            in.fastDisplay = c.fast;
            in.threads = threads;
            const PreparedVoxels p = prepareSlotFrame(in, defaults());
            EXPECT_EQ((TVec3i{p.header.DIM[1], p.header.DIM[2], p.header.DIM[3]}), c.dims) << c.what;
            EXPECT_FALSE(p.fusedCodes) << c.what;
            // fillSlot makes slices 2 mm thick, so a step of 2 expects 4 mm, even for the flat
            // slot whose single slice is kept.
            EXPECT_FLOAT_EQ(p.header.PIXDIM[3], 2.0f * c.step) << c.what;
            ASSERT_EQ(p.voxels.size(), static_cast<size_t>(c.dims.X) * c.dims.Y * c.dims.Z) << c.what;
            // One bin for each int16 value, with value v in bin v + 32768: -32768 lands in bin 0
            // and 32767 in bin 65535.
            ValueCounts expectedCounts(65536, 0);
            size_t i = 0;
            for (int32_t z = 0; z < c.dims.Z; ++z)
                for (int32_t y = 0; y < c.dims.Y; ++y)
                    for (int32_t x = 0; x < c.dims.X; ++x, ++i) {
                        // In the fast case, output voxel (3, 1, 1) comes from source voxel (6, 2,
                        // 2) of frame 2: 2000 + 200 + 20 + 6 = 2226. The expected sizes are halves
                        // with ties going to the even number: 3.5 to 4, 2.5 to 2, 1.5 to 2.
                        const int16_t expected = position(x * c.step, y * c.step, z * c.step, c.frameRead);
                        ASSERT_EQ(p.voxels[i], expected) << c.what << " at " << x << "," << y << "," << z;
                        ++expectedCounts[static_cast<size_t>(expected + 32768)];
                    }
            EXPECT_EQ(p.counts, expectedCounts) << c.what;
        }
    }
}

TEST(VolumePreparation, FastDisplayOfAFullSeriesHalvesItsGrid) {
    VolumeData slot;
    slot.XDIM = slot.YDIM = 512;
    slot.ZDIM = 45;
    slot.TDIM = 1;
    slot.XMM = slot.YMM = 0.4f;
    slot.ZMM = 3;
    slot.DATA.allocate(45, 512, 512);
    SlotFrame in;
    in.slot = &slot;
    in.fastDisplay = true;
    in.threads = 4;
    const PreparedVoxels p = prepareSlotFrame(in, defaults());
    // The 45 slices halve to 22, as the tie 22.5 goes to the even number. The voxel sizes double
    // because each kept voxel stands for two along each axis.
    EXPECT_EQ((std::array<int16_t, 4>{p.header.DIM[0], p.header.DIM[1], p.header.DIM[2], p.header.DIM[3]}),
              (std::array<int16_t, 4>{3, 256, 256, 22}));
    EXPECT_FLOAT_EQ(p.header.PIXDIM[1], 0.8f);
    EXPECT_FLOAT_EQ(p.header.PIXDIM[2], 0.8f);
    EXPECT_FLOAT_EQ(p.header.PIXDIM[3], 6.0f);
    EXPECT_EQ(p.voxels.size(), size_t{256} * 256 * 22);
}

TEST(VolumePreparation, FusedCodesOfBaseFrameAgainstTheOverlaysOnlyFrame) {
    // Base: 5 frames, frame 3 holds 10 (the threshold), 11 .. 40 and one 1034; the overlay's one
    // frame holds 0 mostly, its minimum -1000, -998 (two steps above it) and its maximum 1048.
    VolumeData base, overlay;
    fillSlot(base, 4, 4, 2, 5, [](int32_t x, int32_t y, int32_t z, int32_t t) {
        if (t != 2) return int16_t{-5000};  // other frames must not count
        if (x == 0 && y == 0 && z == 0) return int16_t{10};
        if (x == 3 && y == 3 && z == 1) return int16_t{1034};
        return static_cast<int16_t>(11 + x + 4 * y + 10 * z);
    });
    fillSlot(overlay, 4, 4, 2, 1, [](int32_t x, int32_t y, int32_t z, int32_t) {
        if (z == 1 && y == 0) return x == 0 ? int16_t{-1000} : x == 1 ? int16_t{-998} : x == 2 ? int16_t{1048} : int16_t{0};
        return int16_t{0};
    });
    SlotFrame in;
    in.slot = &base;
    in.overlay = &overlay;
    in.frame = 2;
    in.threshold = 10;
    in.threads = 2;
    const PreparedVoxels p = prepareSlotFrame(in, defaults());
    ASSERT_TRUE(p.fusedCodes);
    auto code = [&](int32_t x, int32_t y, int32_t z) { return p.voxels[static_cast<size_t>((z * 4 + y) * 4 + x)]; };
    // Base band: bmin 10, bmax 1034, so a base voxel v > 10 gets round((v - 10) × 1024 / 1024).
    EXPECT_EQ(code(0, 0, 0), 0) << "a base voxel equal to the threshold";
    EXPECT_EQ(code(1, 0, 0), 2);
    EXPECT_EQ(code(3, 3, 1), 1024) << "the base frame's largest voxel";
    EXPECT_EQ(code(0, 0, 1), 1024) << "the overlay's smallest value";
    // The overlay's span of 2048 is spread over 1024 codes, so two steps above the minimum make
    // one code: 1024 + 2 / 2.
    EXPECT_EQ(code(1, 0, 1), 1025);
    EXPECT_EQ(code(2, 0, 1), 2048) << "the overlay's largest value";
    // The base holds 11 + 3 + 10 = 24 here, hence code 14. Scaled like the other overlay values, 0
    // would have become 1024 + 1000 / 2 = 1524.
    EXPECT_EQ(code(3, 0, 1), 20 + 3 - 10 + 1) << "an overlay voxel of 0 leaves the base code";
    EXPECT_EQ(p.header.DIM[3], 2);
    // The counts are of the fused codes, not of the raw values. The base's largest voxel and the
    // overlay's smallest share code 1024.
    EXPECT_EQ(p.counts[1024 + 32768], 2u);
}

TEST(VolumePreparation, EmptySlotHasNoVoxelsAndTheWindowZero) {
    VolumeData empty;
    SlotFrame in;
    in.slot = &empty;
    in.fastDisplay = true;
    const PreparedVoxels p = prepareSlotFrame(in, defaults());
    EXPECT_TRUE(p.voxels.empty());
    EXPECT_EQ(p.header.DIM[1], 0);
    ::testing::internal::CaptureStdout();
    // Counts of an empty frame must still be usable: with no voxel to find a range from, all four
    // results are 0.
    const VoxelRange r = INITINT16(p.counts, 1, 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ((std::array<float, 4>{r.FMIN, r.FMAX, r.FAUTOBALMIN, r.FAUTOBALMAX}), (std::array<float, 4>{}));

    // Dimensions without the voxels they promise are read as empty too.
    VolumeData shortSlot;
    fillSlot(shortSlot, 4, 4, 2, 1, position);
    // DATA was allocated for one frame of 2 slices while TDIM now claims three, so frame 2 would
    // begin at slice 4, beyond what is stored.
    shortSlot.TDIM = 3;
    in.slot = &shortSlot;
    in.frame = 2;
    EXPECT_TRUE(prepareSlotFrame(in, defaults()).voxels.empty());
}

// In the first case 1 % of 4096 voxels is 40.96, so 41 values fall away at each end and leave 41
// to 4054. A single value stops both cuts. In the last case each value holds half the voxels, so
// neither is cut, and -10 becomes -10 * 2 + 5 = -15.
TEST(VolumePreparation, AutomaticWindowCutsOnePercentAtEachEnd) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, uint64_t>> values;  // value, count
        float slope, inter;
        std::array<float, 4> expected;  // FMIN, FMAX, FAUTOBALMIN, FAUTOBALMAX
    } cases[] = {
        {"0 .. 4095 once each", {}, 1, 0, {0, 4095, 41, 4054}},
        {"one value", {{300, 17}}, 1, 0, {300, 300, 300, 300}},
        {"slope and intercept", {{-10, 1000}, {90, 1000}}, 2, 5, {-15, 185, -15, 185}},
    };
    // Fills the empty list of the first case, which therefore has to stay at index 0.
    for (int v = 0; v < 4096; ++v) cases[0].values.push_back({v, 1});
    for (const Case& c : cases) {
        ValueCounts counts(65536, 0);
        for (auto [v, n] : c.values) counts[static_cast<size_t>(v + 32768)] = n;
        ::testing::internal::CaptureStdout();
        const VoxelRange r = INITINT16(counts, c.slope, c.inter);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ((std::array<float, 4>{r.FMIN, r.FMAX, r.FAUTOBALMIN, r.FAUTOBALMAX}), c.expected) << c.what;
    }
}

TEST(VolumePreparation, PlaceholderPatternAndItsWindow) {
    const TUInt8s borg = MAKEBORG(64);
    ASSERT_EQ(borg.size(), size_t{64} * 64 * 64);
    EXPECT_EQ(borg[0], 0);
    EXPECT_EQ(borg[(3 * 64 + 30) * 64 + 30], 0) << "the 4-voxel border is empty";
    EXPECT_EQ(*std::max_element(borg.begin(), borg.end()), 255);
    ::testing::internal::CaptureStdout();
    const VoxelRange r = INITUINT8(borg, 1, 0);
    const std::string lines = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.FMIN, 0);
    EXPECT_EQ(r.FMAX, 255);
    EXPECT_EQ(r.FAUTOBALMIN, 0) << "more than 1 % of the voxels are border";
    EXPECT_GT(r.FAUTOBALMAX, 100);
    // The expected text has 20 characters with its line break, so only the first printed line is
    // compared.
    EXPECT_EQ(lines.substr(0, 20), "uint8 range 0...255\n");
}

TEST(VolumePreparation, HalvedRgbaVolumeTakesEverySecondVoxel) {
    const TVec3i dims{5, 3, 1};
    TRGBAs voxels;
    // Red holds the index y * 5 + x, so the picks at x 0 and 2 in rows 0 and 2 read 0, 2, 10 and
    // 12.
    for (int i = 0; i < 15; ++i) voxels.push_back(SETRGBA(uint8_t(i), 0, 0, 255));
    TVec3i halved;
    const TRGBAs out = halvedVolume(voxels, dims, halved);
    EXPECT_EQ(halved, (TVec3i{2, 2, 1}));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ((std::array<uint8_t, 4>{out[0].R, out[1].R, out[2].R, out[3].R}), (std::array<uint8_t, 4>{0, 2, 10, 12}));
}

}  // namespace
}  // namespace qv::gpu
