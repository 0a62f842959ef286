/*
 * Sizes a slot and fills it voxel by voxel from a rule, storing the frames one after another along
 * the slice axis: with Z = 3, slice 1 of frame 2 is slice 7.
 */
#include "support/SlotFilling.h"

namespace qv::gpu::testing {

void fillSlot(VolumeData& v, int32_t X, int32_t Y, int32_t Z, int32_t T, const VoxelRule& rule) {
    v.XDIM = X;
    v.YDIM = Y;
    v.ZDIM = Z;
    v.TDIM = T;
    v.XMM = v.YMM = 1;
    v.ZMM = 2;
    v.DATA.allocate(Z * T, Y, X);
    for (int32_t t = 0; t < T; ++t)
        for (int32_t z = 0; z < Z; ++z)
            for (int32_t y = 0; y < Y; ++y)
                for (int32_t x = 0; x < X; ++x) v.DATA(t * Z + z, y, x) = rule(x, y, z, t);
    v.LOADEDSTATE = true;
}

}  // namespace qv::gpu::testing
