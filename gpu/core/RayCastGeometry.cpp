/*
 * Computes what a ray-cast frame needs: sample spacing from quality and slice count, and matrices,
 * light and ray direction from the pose. The model matrix is built up in steps, and the light is
 * taken from it midway.
 */
#include "gpu/core/RayCastGeometry.h"

#include <cmath>
#include <numbers>

#include "common/NumberConversion.h"

namespace qv::gpu {

// For 100 slices, quality 5 gives 1 / (87.5 + 25) = 1/112.5 and quality 10 gives 1/200, two
// samples per slice. SLICES must not be 0.
float COMPUTESTEPSIZE(int32_t QUALITY1TO10, int32_t SLICES) {
    float f = static_cast<float>(QUALITY1TO10);
    if (f <= 1 || f > 10) f = 5;
    const auto slices = static_cast<float>(SLICES);
    return 1.0f / (f / 10.0f * (slices * 1.75f) + slices * 0.25f);
}

void ADDFUZZ(TVec4& V) {
    for (int i = 0; i < 4; ++i)
        if (std::fabs(V[i]) < 0.0001f) V[i] = 0.0001f;
}

RaySampling raySampling(int32_t quality, int32_t slices) {
    RaySampling s;
    s.stepSize = COMPUTESTEPSIZE(quality, slices);
    s.sliceSize = 1.0f / static_cast<float>(slices);
    s.loops = roundToInt<int32_t>(static_cast<double>(slices) * 2.2).value_or(0);
    return s;
}

RayCastFrame rayCastFrame(const RayCastPose& pose, int width, int height) {
    constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
    RayCastFrame f;
    TMat4 model = TMat4::IDENTITY();
    if (pose.pan[0] != 0 || pose.pan[1] != 0) model = model * TMat4::TRANSLATE(pose.pan[0], -pose.pan[1], 0);
    model = model * TMat4::TRANSLATE(0, 0, -pose.distance);
    model = model * TMat4::ROTATEX(-(90 - static_cast<float>(pose.elevation)) * kDegrees);
    model = model * TMat4::ROTATEZ(static_cast<float>(pose.azimuth) * kDegrees);
    model = model * TMat4::TRANSLATE(-pose.scale.X / 2, -pose.scale.Y / 2, -pose.scale.Z / 2);
    // The transpose undoes the rotation only while the matrix has no scale, so this precedes the
    // scaling.
    f.modelLightPosition = model.TRANSPOSE() * pose.lightPosition;
    f.model = model * TMat4::SCALE(pose.scale.X, pose.scale.Y, pose.scale.Z);
    // At -0.75 the view's half-height h would be 0; the default distance gives 0.5 / (2.25 / 3) ≈
    // 0.667.
    if (pose.distance == -0.75f || height == 0) return f;
    f.drawn = true;
    const float h = 0.5f / std::fabs(KDEFAULTDISTANCE / (pose.distance + 0.75f));
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    f.projection = ratio > 1 ? TMat4::ORTHOGL(-h * ratio, h * ratio, -h, h, 0.01f, 5)
                             : TMat4::ORTHOGL(-h, h, -h / ratio, h / ratio, 0.01f, 5);
    f.modelViewProjection = f.projection * f.model;
    // With w = 0 the depth axis is carried back as a direction, without translation.
    TVec4 direction = f.modelViewProjection.INVERSE() * TVec4(0, 0, 1, 0);
    direction.W = 0;
    f.rayDirection = direction.NORMALIZE();
    ADDFUZZ(f.rayDirection);
    return f;
}

}  // namespace qv::gpu
