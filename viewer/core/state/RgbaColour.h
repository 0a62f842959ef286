#pragma once
// An 8-bit RGBA colour: the 3D views' background, and the texels of their volumes.
#include <cstdint>

namespace qv {

struct TRGBA {
    uint8_t R = 0, G = 0, B = 0, A = 0;
    friend bool operator==(const TRGBA&, const TRGBA&) = default;
};

}  // namespace qv
