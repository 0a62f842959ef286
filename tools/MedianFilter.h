#pragma once
// Median filter of a voxel buffer: every voxel above the threshold, one voxel or more inside
// the faces of its neighbourhood, takes the median of the values above the threshold in its
// 3 × 3 × 3 cube or 3 × 3 square (itself included), rounded to a whole number, halves to even.
// Every other voxel keeps its value. All voxels read the unfiltered values, so the result does
// not depend on the order of the work.
#include <cstdint>
#include <span>
#include <vector>

#include "tools/VoxelBuffer.h"

namespace qv {

// The values in ascending order; the argument is left as it is.
std::vector<long double> SORTEXTARRAY(std::span<const long double> values);
// The middle value, or the mean of the two middle values of an even count; 0 for none.
long double MEDIANVALUE(std::span<const long double> values);

// The desktop program's median: the cube on one processor, the square of each slice on more.
Neighbourhood desktopMedianNeighbourhood(int32_t nbcpu);

void MEDIANBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t threshold,
                  Neighbourhood shape, int threads);
// Threshold 0, the cube (the 32-bit member compares with 0.0 and keeps the whole number as a float).
void MEDIANBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int threads);
void MEDIANBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int threads);

}  // namespace qv
