#pragma once
// From patient space back to a voxel grid: the inverse of pointCoord.
#include "common/VolumeGeometry.h"

namespace qv {

// The voxel position (column, row, slice; fractional, voxel centres at whole numbers) of patient
// point p in a grid whose first voxel lies at origin, with the cosines and sizes of pointCoord:
// the solution of [row·dx column·dy (row x column)·dz]·R = p − origin by Cramer's rule. A grid
// that spans no volume (a zero size, parallel or zero cosines) gives NaN in all three.
Point3D convCoord(const DirectionCosines& cosines, const Point3D& origin, const Point3D& p, float dx, float dy,
                  float dz);

// True when no coordinate is NaN or infinite: only such a point may become pixels or slices.
bool isFinite(const Point3D& p);

}  // namespace qv
