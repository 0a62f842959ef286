/*
 * Compares the table-driven windowing with a slow reference that works out each voxel on its own.
 * The tests build a table from WindowSettings with int16CodeTable or uint8CodeTable, run
 * windowVoxels through it and expect exactly the colours that ReferenceWindowing gives for the
 * same settings. The last test reads table entries directly, where the bands meet and where the
 * window is not a number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "gpu/core/VolumePreparation.h"
#include "gpu/core/VolumeWindowing.h"
#include "viewer/core/state/ColourTables.h"

namespace qv::gpu {
namespace {

// The windowing of one voxel, step by step as the 3D path defines it.
struct ReferenceWindowing {
    WindowSettings s;

    // The product is truncated, not rounded: entry 100 at opacity 128 of 255 gives 50.2 and so 50.
    // A maximum of 0 counts as transparent and avoids the division.
    uint8_t alpha(int i) const { return s.opacityMax == 0 ? 0 : static_cast<uint8_t>(std::trunc(double(i) * s.opacity / s.opacityMax)); }
    TRGBA grey(int i) const { return {uint8_t(i), uint8_t(i), uint8_t(i), alpha(i)}; }
    TRGBA colour(int i) const {
        if (s.tableName == "GrayScale") return grey(i);
        TRGBA c{0, 0, 0, alpha(i)};
        RAINBOWCOLOR(i / 255.0, c.R, c.G, c.B, s.tableName);
        return c;
    }
    // The upper edge is tested first, so a value on both edges of a flat window becomes 255. When
    // hi <= lo one of the two tests catches every number, and the infinite or negative scale is
    // never used.
    static int index(float c, float lo, float hi, float scale) {
        if (c >= hi) return 255;
        if (c <= lo) return 0;
        return static_cast<int>(std::nearbyint((c - lo) * scale));
    }
    TRGBA voxel16(int16_t code) const {
        const auto c = static_cast<float>(code);
        if (s.fusedCodes) {
            // Codes up to 1024 are the grey base band and those above it the overlay's colour
            // band. Code 512 gives 511 * 255 / 1023 = 127.4, grey 127, and code 1100 gives 75 *
            // 255 / 1022 = 18.7, colour entry 19.
            if (code <= 1024) return grey(index(c, 1, 1023, 255.0f / 1023.0f));
            return colour(index(c, 1025, 2047, 255.0f / 1022.0f));
        }
        // The window is in scaled units and the voxels are raw, so the edges are taken back
        // through intercept and slope. With slope 2 and intercept 5 an edge of 185 becomes 90. A
        // slope of 0 skips the division.
        float lo = s.windowMin - s.inter, hi = s.windowMax - s.inter;
        if (s.slope != 0) {
            lo /= s.slope;
            hi /= s.slope;
        }
        return colour(index(c, lo, hi, 255.0f / (hi - lo)));
    }
    TRGBA voxel8(uint8_t v) const {
        float lo = s.windowMin - s.inter, hi = s.windowMax - s.inter;
        // For a flat window no value lies strictly between the edges, so the slope of 0 only keeps
        // the division away. Unlike voxel16, this path swaps reversed edges and gives 0 to a value
        // on both edges. Between the edges the + 1 keeps the index above 0: for edges 0 and 127
        // the slope is 2, and v = 10 gives 21.
        const float slope = hi == lo ? 0.0f : std::fabs(254.0f / (hi - lo));
        if (hi < lo) std::swap(lo, hi);
        int c = 0;
        if (v <= lo) c = 0;
        else if (v >= hi) c = 255;
        else c = static_cast<int>(std::trunc((v - lo) * slope + 1));
        // Alpha is the index itself here; the opacity settings play no part in the byte path.
        if (s.tableName == "GrayScale") return {uint8_t(c), uint8_t(c), uint8_t(c), uint8_t(c)};
        TRGBA out{0, 0, 0, uint8_t(c)};
        RAINBOWCOLOR(c / 255.0, out.R, out.G, out.B, s.tableName);
        return out;
    }
};

const char* const kTables[] = {"GrayScale", "Rainbow", "Red", "Green", "Blue", "Hot Metal", "Blue Ice", "rainbow", ""};

TEST(VolumeWindowing, EveryVoxelAsDefinedForAnyThreadCount) {
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> value(-3000, 4000), code(0, 2048);
    std::uniform_real_distribution<float> edge(-2500, 3500);
    std::vector<int16_t> voxels(20000), codes(20000);
    for (auto& v : voxels) v = static_cast<int16_t>(value(gen));
    // The two extreme values reach the first and the last entry of the table, which the random
    // range leaves out.
    voxels[0] = -32768;
    voxels[1] = 32767;
    for (auto& c : codes) c = static_cast<int16_t>(code(gen));
    std::vector<TRGBA> one(voxels.size()), eight(voxels.size());
    Int16CodeTable table;

    for (const char* name : kTables)
        for (int opacity : {0, 128, 255})
            for (int w = 0; w < 6; ++w) {
                WindowSettings s;
                s.tableName = name;
                s.opacity = opacity;
                s.opacityMax = 255;
                s.windowMin = edge(gen);
                s.windowMax = w == 0 ? s.windowMin : edge(gen);  // flat, then either order
                s.fusedCodes = w == 5;
                const std::vector<int16_t>& input = s.fusedCodes ? codes : voxels;
                // The table is reused without clearing, so an entry left over from the settings
                // before would show up as a wrong colour.
                int16CodeTable(s, table);
                windowVoxels(input.data(), input.size(), table, one.data(), 1);
                windowVoxels(input.data(), input.size(), table, eight.data(), 8);
                const ReferenceWindowing reference{s};
                for (size_t i = 0; i < input.size(); ++i)
                    ASSERT_EQ(one[i], reference.voxel16(input[i]))
                        << name << " opacity " << opacity << " window " << s.windowMin << ".." << s.windowMax
                        << (s.fusedCodes ? " fused" : "") << " code " << input[i];
                ASSERT_EQ(one, eight) << name;
            }
}

TEST(VolumeWindowing, PlaceholderBytesAsDefined) {
    const TUInt8s borg = MAKEBORG(16);
    std::vector<TRGBA> out(borg.size());
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> edge(-20, 280);
    for (const char* name : kTables)
        for (int w = 0; w < 4; ++w) {
            WindowSettings s;
            s.tableName = name;
            s.windowMin = edge(gen);
            s.windowMax = w == 0 ? s.windowMin : edge(gen);
            // The 4096 bytes do not divide evenly among 3 threads, so the leftover voxel has to be
            // covered too.
            windowVoxels(borg.data(), borg.size(), uint8CodeTable(s), out.data(), 3);
            const ReferenceWindowing reference{s};
            for (size_t i = 0; i < borg.size(); ++i) ASSERT_EQ(out[i], reference.voxel8(borg[i])) << name << " " << i;
        }
}

TEST(VolumeWindowing, TableEdges) {
    Int16CodeTable table;
    auto at = [&](int code) { return table[static_cast<size_t>(code + 32768)]; };
    WindowSettings s;
    s.opacity = 255;
    s.opacityMax = 255;
    s.fusedCodes = true;
    s.tableName = "Hot Metal";
    int16CodeTable(s, table);
    EXPECT_EQ(at(0), (TRGBA{0, 0, 0, 0})) << "transparent below the threshold";
    EXPECT_EQ(at(1024), (TRGBA{255, 255, 255, 255})) << "1024 is the top of the grey band";
    EXPECT_EQ(at(1025), (TRGBA{0, 0, 0, 0})) << "1025 is colour entry 0, which Hot Metal leaves black";
    EXPECT_EQ(at(2048), (TRGBA{255, 255, 255, 255})) << "the overlay's maximum is colour entry 255";
    s.tableName = "Rainbow";
    int16CodeTable(s, table);
    EXPECT_EQ(at(1025), (TRGBA{97, 0, 97, 0}));
    EXPECT_EQ(at(2048), (TRGBA{97, 0, 0, 255}));

    s.fusedCodes = false;
    s.opacity = 0;
    // Comparisons with NaN are false, so tests against the window's edges cannot settle the index,
    // and converting a NaN to an integer is undefined in C++.
    s.windowMin = s.windowMax = std::nanf("");
    int16CodeTable(s, table);  // no integer conversion of a NaN position
    for (const TRGBA& entry : table) ASSERT_EQ(entry.A, 0) << "opacity 0 is fully transparent";
}

}  // namespace
}  // namespace qv::gpu
