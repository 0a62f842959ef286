#pragma once
// Grey-level morphology over a voxel buffer: dilation (maximum), erosion (minimum) and their
// closing and opening, CYCLENB passes over the neighbourhood of radius VOXNB. Voxels the
// neighbourhood does not fit around (within the radius of a face) become 0.
#include <cstdint>
#include <span>

#include "tools/VoxelBuffer.h"

namespace qv {

// The neighbourhood the desktop program uses: the square of each slice on a machine with at
// least two processors for volumes above 1,474,560 voxels, the cube of each phase otherwise.
Neighbourhood morphologyNeighbourhood(int32_t nbcpu, int32_t X, int32_t Y, int32_t Z, int32_t T);

// CYCLENB of 0 or less runs no pass and leaves the buffer all 0. A negative radius counts as 0.
// On the square the 32-bit members round each result to a whole number, halves to even.
void MORPHDILATEBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB,
                      int32_t VOXNB, Neighbourhood shape, int threads);
void MORPHDILATEBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB,
                       int32_t VOXNB, Neighbourhood shape, int threads);
void MORPHDILATEBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB,
                       int32_t VOXNB, Neighbourhood shape, int threads);
void MORPHERODEBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB,
                     int32_t VOXNB, Neighbourhood shape, int threads);
void MORPHERODEBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB,
                      int32_t VOXNB, Neighbourhood shape, int threads);
void MORPHERODEBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB,
                      int32_t VOXNB, Neighbourhood shape, int threads);

// Closing: the dilation, then the erosion of its result; opening: the other way round. Each
// half takes the neighbourhood the caller chose for it (the desktop program chooses once per
// call of morphologyNeighbourhood, which gives the same answer for both halves).
void MORPHCLOSEBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB,
                     int32_t VOXNB, Neighbourhood shape, int threads);
void MORPHCLOSEBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB,
                      int32_t VOXNB, Neighbourhood shape, int threads);
void MORPHCLOSEBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB,
                      int32_t VOXNB, Neighbourhood shape, int threads);
void MORPHOPENBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB,
                    int32_t VOXNB, Neighbourhood shape, int threads);
void MORPHOPENBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB,
                     int32_t VOXNB, Neighbourhood shape, int threads);
void MORPHOPENBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t CYCLENB,
                     int32_t VOXNB, Neighbourhood shape, int threads);

}  // namespace qv
