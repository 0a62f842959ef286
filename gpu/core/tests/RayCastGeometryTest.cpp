#include <gtest/gtest.h>

#include "gpu/core/RayCastGeometry.h"

namespace qv::gpu {
namespace {

// Where a point of the box's texture coordinates lands in a view: x to the right and y
// downwards from the top-left corner, in view units of the projection.
TVec2 onScreen(const RayCastFrame& f, const TVec3& p) {
    const TVec4 clip = f.modelViewProjection * VEC4(p, 1);
    return {clip.X / clip.W, -clip.Y / clip.W};
}

TEST(RayCastGeometry, Sampling) {
    EXPECT_FLOAT_EQ(COMPUTESTEPSIZE(1, 100), 1 / 112.5f);
    EXPECT_FLOAT_EQ(COMPUTESTEPSIZE(5, 100), 1 / 112.5f);
    EXPECT_FLOAT_EQ(COMPUTESTEPSIZE(11, 100), 1 / 112.5f);
    EXPECT_FLOAT_EQ(COMPUTESTEPSIZE(10, 100), 1 / 200.0f);
    const RaySampling s = raySampling(6, 256);  // a 256 x 256 x 100 volume
    EXPECT_FLOAT_EQ(s.stepSize, 1 / 332.8f);
    EXPECT_FLOAT_EQ(s.sliceSize, 1 / 256.0f);
    EXPECT_EQ(s.loops, 563);
    TVec4 v(-0.00005f, 0.5f, -0.00009f, -0.2f);
    ADDFUZZ(v);
    EXPECT_EQ(v, TVec4(0.0001f, 0.5f, 0.0001f, -0.2f));
}

TEST(RayCastGeometry, FrameMatrices) {
    RayCastPose pose;
    pose.azimuth = 0;
    pose.elevation = 90;  // looking down the volume's z axis
    RayCastFrame f = rayCastFrame(pose, 400, 200);
    ASSERT_TRUE(f.drawn);
    // At the default distance the shorter side spans ±0.5 / 0.75 view units; the box's centre
    // is the view's centre and its x axis runs to the right, its y axis up.
    EXPECT_NEAR(onScreen(f, {0.5f, 0.5f, 0.5f}).X, 0, 1e-6);
    EXPECT_NEAR(onScreen(f, {1, 0.5f, 0.5f}).X, 0.375f, 1e-6) << "wide view: 0.5 of ±0.6667 × 2 across";
    EXPECT_NEAR(onScreen(f, {0.5f, 1, 0.5f}).Y, -0.75f, 1e-6);
    EXPECT_NEAR(f.rayDirection.Z, -1, 1e-6) << "rays run from the front face down z";
    EXPECT_EQ(f.rayDirection.X, 0.0001f) << "no component is 0";

    pose.distance = 0.75f;  // ±0.3333: the box twice as large
    f = rayCastFrame(pose, 200, 400);
    EXPECT_NEAR(onScreen(f, {0.5f, 1, 0.5f}).Y, -0.75f, 1e-6) << "tall view: ±0.6667 down its height";
    EXPECT_NEAR(onScreen(f, {1, 0.5f, 0.5f}).X, 1.5f, 1e-6);

    pose.distance = KDEFAULTDISTANCE;
    const TVec2 still = onScreen(rayCastFrame(pose, 300, 300), {0.2f, 0.7f, 0.4f});
    pose.pan = {0.1f, 0.2f};
    const TVec2 panned = onScreen(rayCastFrame(pose, 300, 300), {0.2f, 0.7f, 0.4f});
    EXPECT_NEAR(panned.X - still.X, 0.1f * 1.5f, 1e-5) << "right by 0.1 view units of ±0.6667";
    EXPECT_NEAR(panned.Y - still.Y, 0.2f * 1.5f, 1e-5) << "and down by 0.2";

    pose.distance = -0.75f;
    EXPECT_FALSE(rayCastFrame(pose, 300, 300).drawn);
    pose.distance = 1;
    EXPECT_FALSE(rayCastFrame(pose, 300, 0).drawn);
}

}  // namespace
}  // namespace qv::gpu
