#include <gtest/gtest.h>

#include <cmath>

#include "gpu/core/CubeGeometry.h"

namespace qv::gpu {
namespace {

TEST(CubeGeometry, StripOfFacesAndLetters) {
    std::vector<TVtxClr> strip;
    MAKECUBE(5, strip);
    ASSERT_EQ(strip.size(), 36u + 132u);
    for (size_t i = 0; i < strip.size(); ++i) {
        const TRGBA expected = i < kCubeFaceVertices ? TRGBA{32, 32, 32, 128} : TRGBA{255, 255, 0, 196};
        ASSERT_EQ(strip[i].CLR, expected) << i;
        // Every vertex lies on the cube's surface: one coordinate at ±5, none beyond.
        const TVec3& p = strip[i].VTX;
        const float largest = std::max({std::fabs(p.X), std::fabs(p.Y), std::fabs(p.Z)});
        ASSERT_NEAR(largest, 5.0f, 1e-5f) << i;
    }
    // The letters in order P, A, S, I, L, R on the faces y = -s, y = +s, z = +s, z = -s, x = +s, x = -s.
    struct Letter {
        size_t first, count;
        int axis;
        float plane;
    } letters[] = {{36, 24, 1, -5}, {60, 18, 1, 5}, {78, 42, 2, 5}, {120, 6, 2, -5}, {126, 12, 0, 5}, {138, 30, 0, -5}};
    for (const Letter& l : letters)
        for (size_t i = l.first; i < l.first + l.count; ++i) ASSERT_FLOAT_EQ(strip[i].VTX[l.axis], l.plane) << i;
    // I: the cell point (0.45, 0.1) at (2s·x − s, 2s·y − s, −s).
    EXPECT_NEAR(strip[120].VTX.X, -0.5f, 1e-5f);
    EXPECT_NEAR(strip[120].VTX.Y, -4.0f, 1e-5f);
    // P runs mirrored: (0.275, 0.1) at x = s − 2s·x.
    EXPECT_NEAR(strip[36].VTX.X, 2.25f, 1e-5f);
}

TEST(CubeGeometry, SizeAndPlaceInTheCorner) {
    EXPECT_FLOAT_EQ(cubeHalfSize(240, 600, 0.02), 4.8f);
    EXPECT_EQ(cubeHalfSize(250, 600, 0.02), 5.0f) << "exactly 5, which is drawn";
    // Face on (azimuth 0, elevation 90): the cube's centre 1.8 half-sizes from the corner, and a
    // half-size of 5 spans 10 pixels.
    const TMat4 m = cubeProjection(250, 600, 5, 0, 90);
    auto pixel = [&](const TVec3& p) {
        const TVec4 clip = m * VEC4(p, 1);
        return TVec2((clip.X + 1) / 2 * 250, (clip.Y + 1) / 2 * 600);
    };
    const TVec2 centre = pixel({0, 0, 0}), corner = pixel({5, 5, 5});
    EXPECT_NEAR(centre.X, 9, 1e-4);
    EXPECT_NEAR(centre.Y, 9, 1e-4);
    EXPECT_NEAR(corner.X, 14, 1e-4);
    EXPECT_NEAR(corner.Y, 14, 1e-4);
    EXPECT_EQ(SETMAT(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12).COLUMN(1), TVec4(5, 6, 7, 8));
}

}  // namespace
}  // namespace qv::gpu
