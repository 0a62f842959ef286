#pragma once
// Volume slots made in the geometry tests: only the geometry, no voxels.
#include <array>

#include "common/VolumeGeometry.h"
#include "viewer/core/state/VolumeData.h"

namespace qv::test {

DirectionCosines cosinesOf(std::array<double, 3> row, std::array<double, 3> column);

inline const DirectionCosines kAxial = cosinesOf({1, 0, 0}, {0, 1, 0});
inline const DirectionCosines kSagittal = cosinesOf({0, 1, 0}, {0, 0, -1});

// A series of X x Y x Z voxels whose file k lies at first + k·step (patient mm), kept as stored
// and as its volume (the volume's slices run along the cosines' normal from `first`).
VolumeData series(int X, int Y, int Z, float xmm, float ymm, float zmm, const DirectionCosines& cosines,
                  Point3D first, std::array<float, 3> step, SliceOrientation stored);
// The same geometry given to a slot that holds its voxels already.
void placeSeries(VolumeData& v, int X, int Y, int Z, float xmm, float ymm, float zmm, const DirectionCosines& cosines,
                 Point3D first, std::array<float, 3> step, SliceOrientation stored);

}  // namespace qv::test
