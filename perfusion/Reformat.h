#pragma once
// Turning a coronal or sagittal slot into transversal slices, in place, and settling the slice
// spacing of every loaded slot.
#include <array>

#include "perfusion/HemoraState.h"

namespace qv {

// Patient position of voxel (column, row, slice) = rcoord of a grid whose first voxel lies at
// ppos, with row direction iop[0..2], column direction iop[3..5] and their cross product as the
// slice direction; single precision.
Point3D pointCoord(const std::array<float, 6>& iop, const Point3D& ppos, const Point3D& rcoord, float dx, float dy,
                   float dz);

// Reformats state.VISUALVOL[slot]; consumes the mirror requests. Every slot ends "TRA".
void DCMBUFFERREFORMAT(HemoraState& state, int slot);

}  // namespace qv
