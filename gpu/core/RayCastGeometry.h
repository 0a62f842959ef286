#pragma once
// The arithmetic of a ray-cast frame, without GL: the sampling along the rays, the model,
// projection and combined matrices of the volume box, the light turned into the volume's
// frame, and the one viewing direction of the orthographic rays in texture coordinates.
#include <array>
#include <cstdint>

#include "gpu/core/PixelTypes.h"
#include "gpu/core/VectorMath.h"

namespace qv::gpu {

inline constexpr float KDEFAULTDISTANCE = 2.25f;
inline constexpr float KMAXDISTANCE = 40.0f;

// 1 / (f/10 × 1.75 SLICES + 0.25 SLICES) with f the quality; a quality of 1 or less, or above
// 10, counts as 5.
float COMPUTESTEPSIZE(int32_t QUALITY1TO10, int32_t SLICES);
// Components below 0.0001 in magnitude become +0.0001: the shader divides by them.
void ADDFUZZ(TVec4& V);

struct RaySampling {
    float stepSize = 0, sliceSize = 0;
    int32_t loops = 0;  // the most samples a ray takes
};
RaySampling raySampling(int32_t quality, int32_t slices);

// Where the volume stands in a view.
struct RayCastPose {
    std::array<float, 2> pan{};  // view units, right and down
    float distance = KDEFAULTDISTANCE;
    int32_t azimuth = 70, elevation = 30;  // degrees
    TVec3 scale{1, 1, 1};                  // the box's extent per axis, the largest 1
    TVec4 lightPosition{0, 0.707f, 0.707f, 0};
};

struct RayCastFrame {
    bool drawn = false;  // false for a distance of -0.75 or a view without height
    TMat4 model, projection, modelViewProjection;
    TVec4 modelLightPosition;
    TVec4 rayDirection;
};

// The matrices of one frame for a view of width × height pixels.
RayCastFrame rayCastFrame(const RayCastPose& pose, int width, int height);

}  // namespace qv::gpu
