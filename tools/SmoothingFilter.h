#pragma once
// Gaussian smoothing of a voxel buffer with a kernel of odd side VOXNB (half-width
// H = VOXNB div 2) and standard deviation SIGMA in voxels. Each result is the weighted sum of
// the neighbourhood (neighbours taken whatever their values) divided by the sum of the weights,
// in single precision; voxels within H of a face of the neighbourhood, and voxels not above the
// threshold, become 0.
#include <cstdint>
#include <span>

#include "tools/VoxelBuffer.h"

namespace qv {

enum class Rounding { TowardZero, NearestEven };

struct SmoothingMode {
    Neighbourhood shape;
    Rounding rounding;
};

// The desktop program's smoothing: on one processor the cube, truncated; on more the square of
// each slice, rounded. The perfusion program smooths in plane and truncates.
SmoothingMode desktopSmoothingMode(int32_t nbcpu);
inline constexpr SmoothingMode perfusionSmoothingMode{Neighbourhood::Square, Rounding::TowardZero};

// A kernel side that is even or below 1, or a sigma not above 0, leaves the buffer unchanged:
// the kernel would have no centre or no width.
void SMOOTHBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t threshold,
                  int32_t VOXNB, float SIGMA, SmoothingMode mode, int threads);
// No threshold; the cube, truncated (the 32-bit member to a whole number kept as a float).
void SMOOTHBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t VOXNB, float SIGMA,
                 int threads);
void SMOOTHBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t VOXNB, float SIGMA,
                  int threads);

}  // namespace qv
