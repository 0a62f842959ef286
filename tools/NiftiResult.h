#pragma once
// Reads a gzip-compressed NIfTI-1 single file written by an outside tool back into a 16-bit
// voxel buffer, after checking that its header describes the expected volume.
#include <cstdint>
#include <span>
#include <string>

namespace qv {

// Fills out (X·Y·Z·T voxels, x fastest) from the file. The header must be a little-endian
// NIfTI-1 header of 348 bytes whose dimensions are X, Y, Z and T volumes, whose voxels start
// at byte 352 or later and fit in the file, and whose data type is 8-bit unsigned, 16- or
// 32-bit signed, or 32- or 64-bit float. Floats are rounded to whole numbers, halves to even;
// each value keeps its low 16 bits. Returns an empty text on success, else why the file was
// refused, and then out is left as it was.
std::string readNiftiGzInt16(const std::string& fileName, int32_t X, int32_t Y, int32_t Z, int32_t T,
                             std::span<int16_t> out);

}  // namespace qv
