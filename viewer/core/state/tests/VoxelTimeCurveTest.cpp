// The time curve of one voxel: the voxel whose span holds the point, in every frame, and no
// curve for a point outside the volume.
#include <gtest/gtest.h>

#include <limits>

#include "viewer/core/state/VoxelTimeCurve.h"

using namespace qv;

namespace {

// X x Y x Z x T voxels holding 1000 t + 100 z + 10 y + x.
VolumeData slotOf(int X, int Y, int Z, int T) {
    VolumeData v;
    v.XDIM = X;
    v.YDIM = Y;
    v.ZDIM = Z;
    v.TDIM = T;
    v.DATA.allocate(Z * T, Y, X);
    for (int s = 0; s < Z * T; ++s)
        for (int y = 0; y < Y; ++y)
            for (int x = 0; x < X; ++x) v.DATA(s, y, x) = static_cast<int16_t>(1000 * (s / Z) + 100 * (s % Z) + 10 * y + x);
    return v;
}

TEST(VoxelTimeCurveTest, TheVoxelHoldingThePointInEveryFrameAndNothingOutsideTheVolume) {
    const VolumeData slot = slotOf(6, 5, 4, 3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Point3D at;
        std::optional<std::vector<float>> curve;
    };
    const Case cases[] = {
        {{2, 3, 1}, std::vector<float>{132, 1132, 2132}},
        // Every point of a voxel's span i..i+1 is that voxel: its corner, its middle, its far edge.
        {{2.5f, 3.5f, 0.5f}, std::vector<float>{32, 1032, 2032}},
        {{2.75f, 3.25f, 1.75f}, std::vector<float>{132, 1132, 2132}},
        {{5.4f, 4.4f, 3.4f}, std::vector<float>{345, 1345, 2345}},
        {{5.99f, 4.99f, 3.99f}, std::vector<float>{345, 1345, 2345}},
        {{0, 0, 3.6f}, std::vector<float>{300, 1300, 2300}},
        {{-0.4f, 0, 0}, std::nullopt},
        {{6, 0, 0}, std::nullopt},
        {{0, 5, 0}, std::nullopt},
        {{0, 0, 4}, std::nullopt},      // would read the next frame's first slice
        {{0, 0, -0.4f}, std::nullopt},  // would read the previous frame's last slice
        {{99999, 99999, 99999}, std::nullopt},  // "O": no voxel
        {{nan, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.X << "," << c.at.Y << "," << c.at.Z);
        EXPECT_EQ(voxelTimeCurve(slot, c.at), c.curve);
    }
    EXPECT_EQ(voxelTimeCurve(VolumeData{}, {0, 0, 0}), std::nullopt);
}

}  // namespace
