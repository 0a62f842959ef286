#pragma once
// The small value types the 3D path shares: RGBA pixels (qv::TRGBA, whose byte order is that
// of an 8-bit RGBA texel, so an array of them uploads unchanged), voxel-count triples and the
// growable voxel arrays.
#include <cstdint>
#include <vector>

#include "viewer/state/ViewerState.h"

namespace qv::gpu {

using qv::TRGBA;
using TRGBAs = std::vector<TRGBA>;
using TUInt8s = std::vector<uint8_t>;
using TInt16s = std::vector<int16_t>;

static_assert(sizeof(TRGBA) == 4, "an RGBA volume uploads as packed 8-bit texels");

struct TVec3i {
    int32_t X = 0, Y = 0, Z = 0;

    int32_t& operator[](int i) { return i == 0 ? X : i == 1 ? Y : Z; }  // V[0..2]
    int32_t operator[](int i) const { return i == 0 ? X : i == 1 ? Y : Z; }
    friend bool operator==(const TVec3i&, const TVec3i&) = default;
};

constexpr TRGBA SETRGBA(uint8_t R, uint8_t G, uint8_t B, uint8_t A) { return TRGBA{R, G, B, A}; }

}  // namespace qv::gpu
