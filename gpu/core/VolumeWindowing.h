#pragma once
// The windowing of a prepared volume into RGBA: the display window, a colour table by name
// and the opacity control become one table from voxel code to RGBA, and every voxel takes
// its entry in one lookup, split over worker threads (the same bytes for any count).
#include <array>
#include <cstdint>
#include <string>

#include "gpu/core/PixelTypes.h"

namespace qv::gpu {

// What the windowing reads, as explicit values.
struct WindowSettings {
    float windowMin = 0, windowMax = 0;  // in scaled voxel units
    float slope = 1, inter = 0;          // of the header
    // The voxels are fusion codes (base 0..1024 in grey, overlay 1024..2048 coloured), so the
    // window is not used.
    bool fusedCodes = false;
    std::string tableName;                // the colour-table box's text, any text
    int32_t opacity = 0, opacityMax = 0;  // the opacity trackbar; alpha(i) = trunc(i × P / M)
};

// Entry of a 16-bit code c at index c + 32768.
using Int16CodeTable = std::array<TRGBA, 65536>;
using UInt8CodeTable = std::array<TRGBA, 256>;

// The RGBA of every 16-bit code: the band index of the code within the window (or within the
// fused bands), taken from the grey or colour table with the opacity ramp.
void int16CodeTable(const WindowSettings& settings, Int16CodeTable& table);
// The RGBA of every byte of the 8-bit placeholder: no opacity ramp, alpha = grey level.
UInt8CodeTable uint8CodeTable(const WindowSettings& settings);

// out[i] = table[voxels[i]] for i < count, on up to `threads` threads.
void windowVoxels(const int16_t* voxels, size_t count, const Int16CodeTable& table, TRGBA* out, int threads);
void windowVoxels(const uint8_t* voxels, size_t count, const UInt8CodeTable& table, TRGBA* out, int threads);

}  // namespace qv::gpu
