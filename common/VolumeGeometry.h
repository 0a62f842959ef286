#pragma once
// The geometry that the viewer's volume slots and the perfusion program's share: a point in
// patient space, the direction cosines of a slice, the plane a series was acquired in, and
// the patient position of a voxel. Direction cosines are indexed as the image headers number
// them: row direction [1..3], column direction [4..6].
#include <array>
#include <cstdint>

#include "common/OneBased.h"

namespace qv {

// A position in patient space (mm) or in a voxel grid (column, row, slice).
struct Point3D {
    float X = 0, Y = 0, Z = 0;
    friend bool operator==(const Point3D&, const Point3D&) = default;
};

// Row direction cosines [1..3], column direction cosines [4..6].
using DirectionCosines = OneBased<float, 6>;

// The plane of a stack of slices, from the dominant components of its direction cosines.
enum class SliceOrientation { None, Transversal, Sagittal, Coronal };

// Transversal: the row runs mostly along x and the column along y; coronal: row along x,
// column along z; sagittal: row along y, column along z. Components are compared by
// magnitude with strict "greater than", so a tie between two axes is no plane.
SliceOrientation classifySliceOrientation(const OneBased<double, 6>& cosines);
SliceOrientation classifySliceOrientation(const DirectionCosines& cosines);

// The coordinate of p along the axis across slices of this plane: x for sagittal, y for
// coronal, z for transversal; 0 for no plane.
float positionAcrossSlices(SliceOrientation orientation, const Point3D& p);

// row x column, the direction from one slice to the next, in single precision.
std::array<float, 3> sliceNormal(const DirectionCosines& cosines);

// The coordinate of p along the slice normal, which tells the slices of a stack apart whatever
// its plane; patient z when the cosines give no normal (files without direction cosines).
float positionAlongNormal(const DirectionCosines& cosines, const Point3D& p);

// Patient position of voxel (column, row, slice) of a grid whose first voxel lies at origin:
// origin + column·dx·row + row·dy·column + slice·dz·(row x column), in single precision.
Point3D pointCoord(const DirectionCosines& cosines, const Point3D& origin, const Point3D& voxel, float dx, float dy,
                   float dz);

}  // namespace qv
