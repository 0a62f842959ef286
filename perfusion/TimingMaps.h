#pragma once
// The timing maps in frame units: time to peak, bolus arrival and Tmax. Voxels that are not
// in range stay 0 in all three.
#include "perfusion/HemoraState.h"

namespace qv {

void COMPUTETTP(HemoraState& state, int vpos);
// Needs TTPBUFF.
void COMPUTEBAT(HemoraState& state, int vpos);
// Needs TTPBUFF and AIFTTP.
void COMPUTETMAX(HemoraState& state, int vpos);

// Voxel (x, y, z) of frame t in a frame-major buffer of X x Y x Z x T.
inline std::size_t seriesIndex(const VolumeSlot& s, int32_t t, int32_t z, int32_t y, int32_t x) {
    return ((static_cast<std::size_t>(t) * s.ZDIM + z) * s.YDIM + y) * s.XDIM + x;
}
inline std::size_t mapIndex(const VolumeSlot& s, int32_t z, int32_t y, int32_t x) {
    return (static_cast<std::size_t>(z) * s.YDIM + y) * s.XDIM + x;
}

}  // namespace qv
