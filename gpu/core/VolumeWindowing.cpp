#include "gpu/core/VolumeWindowing.h"

#include <algorithm>
#include <cmath>

#include "common/NumberConversion.h"
#include "viewer/core/state/ColourTables.h"
#include "tools/SliceRuns.h"

namespace qv::gpu {

namespace {

using ColourTable = std::array<TRGBA, 256>;

// Index 0..255 of a code within a band: 255 from hi up, else 0 from lo down, else the rounded
// position in single precision. A high end below the low end thus gives 255 from it up.
uint8_t bandIndex(float code, float lo, float hi, float scale) {
    if (code >= hi) return 255;
    if (code <= lo) return 0;
    const float position = (code - lo) * scale;
    return static_cast<uint8_t>(std::clamp(roundToInt<int32_t>(position).value_or(0), 0, 255));
}

// The opacity ramp alpha(i) = trunc(i × P / M); a trackbar never stands outside 0..M.
uint8_t rampAlpha(int i, int32_t opacity, int32_t opacityMax) {
    if (opacityMax <= 0) return 0;
    const int64_t p = std::clamp<int64_t>(opacity, 0, opacityMax);
    return static_cast<uint8_t>(i * p / opacityMax);
}

// The named colour of level i / 255, black where the table writes nothing.
TRGBA namedColour(int i, const std::string& name, uint8_t alpha) {
    uint8_t r = 0, g = 0, b = 0;
    RAINBOWCOLOR(static_cast<double>(i) / 255.0, r, g, b, name);
    return SETRGBA(r, g, b, alpha);
}

// Where the window lies in raw voxel values.
void rawWindow(const WindowSettings& s, float& lo, float& hi) {
    lo = s.windowMin - s.inter;
    hi = s.windowMax - s.inter;
    if (s.slope != 0) {
        lo /= s.slope;
        hi /= s.slope;
    }
}

constexpr size_t kBlock = size_t{1} << 16;

template <typename Voxel, typename Table>
void lookUp(const Voxel* voxels, size_t count, const Table& table, TRGBA* out, int threads) {
    const size_t blocks = (count + kBlock - 1) / kBlock;
    if (blocks == 0) return;
    // Runs of whole blocks: each worker writes only its own voxels, through the same table.
    forEachSliceRun(static_cast<int32_t>(std::min<size_t>(blocks, INT32_MAX)), threads, [&](int32_t first, int32_t last) {
        const size_t begin = static_cast<size_t>(first) * kBlock;
        const size_t end = std::min(count, static_cast<size_t>(last) * kBlock);
        for (size_t i = begin; i < end; ++i) {
            if constexpr (std::is_same_v<Voxel, int16_t>) out[i] = table[static_cast<uint16_t>(voxels[i]) ^ 0x8000u];
            else out[i] = table[voxels[i]];
        }
    });
}

}  // namespace

void int16CodeTable(const WindowSettings& s, Int16CodeTable& table) {
    ColourTable grey, colour;
    for (int i = 0; i < 256; ++i) {
        const uint8_t alpha = rampAlpha(i, s.opacity, s.opacityMax);
        const auto level = static_cast<uint8_t>(i);
        grey[i] = SETRGBA(level, level, level, alpha);
        colour[i] = s.tableName == "GrayScale" ? grey[i] : namedColour(i, s.tableName, alpha);
    }
    if (s.fusedCodes) {
        // 255/1023 and 255/1022 as single-precision constants.
        constexpr float kBaseScale = 0.24926686f, kOverlayScale = 0.24951077f;
        for (int c = -32768; c <= 32767; ++c) {
            const auto code = static_cast<float>(c);
            table[static_cast<size_t>(c + 32768)] = c <= 1024 ? grey[bandIndex(code, 1, 1023, kBaseScale)]
                                                              : colour[bandIndex(code, 1025, 2047, kOverlayScale)];
        }
        return;
    }
    float lo = 0, hi = 0;
    rawWindow(s, lo, hi);
    const float scale = 255.0f / (hi - lo);
    for (int c = -32768; c <= 32767; ++c)
        table[static_cast<size_t>(c + 32768)] = colour[bandIndex(static_cast<float>(c), lo, hi, scale)];
}

UInt8CodeTable uint8CodeTable(const WindowSettings& s) {
    float lo = 0, hi = 0;
    rawWindow(s, lo, hi);
    const float slope = hi == lo ? 0.0f : std::fabs(254.0f / (hi - lo));
    if (hi < lo) std::swap(lo, hi);
    UInt8CodeTable table;
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<float>(i);
        uint8_t c = 0;
        if (v <= lo) c = 0;
        else if (v >= hi) c = 255;
        else c = static_cast<uint8_t>(std::clamp(truncToInt<int32_t>((v - lo) * slope + 1).value_or(0), 0, 255));
        table[i] = s.tableName == "GrayScale" ? SETRGBA(c, c, c, c) : namedColour(c, s.tableName, c);
    }
    return table;
}

void windowVoxels(const int16_t* voxels, size_t count, const Int16CodeTable& table, TRGBA* out, int threads) {
    lookUp(voxels, count, table, out, threads);
}

void windowVoxels(const uint8_t* voxels, size_t count, const UInt8CodeTable& table, TRGBA* out, int threads) {
    lookUp(voxels, count, table, out, threads);
}

}  // namespace qv::gpu
