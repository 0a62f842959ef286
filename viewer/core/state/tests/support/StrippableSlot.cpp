/*
 * Builds a loaded test volume whose voxel values run from 1 to 30000, so none is zero and all fit
 * 16 bits.
 */
#include "support/StrippableSlot.h"

namespace qv::test {

VolumeData strippableSlot(int32_t X, int32_t Y, int32_t Z, int32_t T) {
    VolumeData v;
    v.XDIM = X; v.YDIM = Y; v.ZDIM = Z; v.TDIM = T;
    v.DATA.allocate(T * Z, Y, X);
    for (int32_t s = 0; s < T * Z; ++s)
        for (int32_t y = 0; y < Y; ++y)
            for (int32_t x = 0; x < X; ++x) v.DATA(s, y, x) = static_cast<int16_t>(1 + (s * 131 + y * 7 + x) % 30000);
    v.BCKDATA = v.DATA.deepCopy();
    v.LOADEDSTATE = true;
    return v;
}

}  // namespace qv::test
