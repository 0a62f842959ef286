/*
 * Turns direction cosines into a slice plane, a slice position and a voxel position, with no state
 * kept between calls. The single-precision classifier forwards to the double one. Slice positions
 * along the normal and voxel positions both take their third axis from sliceNormal, so a change to
 * its sign or length moves both.
 */
#include "common/VolumeGeometry.h"

#include <cmath>

namespace qv {

SliceOrientation classifySliceOrientation(const OneBased<double, 6>& cosines) {
    const double r1 = std::fabs(cosines[1]), r2 = std::fabs(cosines[2]), r3 = std::fabs(cosines[3]);
    const double c1 = std::fabs(cosines[4]), c2 = std::fabs(cosines[5]), c3 = std::fabs(cosines[6]);
    // A row of (0.7, 0.7, 0) has no strictly largest component, so all three tests fail and the
    // plane is None.
    const bool rowAlongX = r1 > r2 && r1 > r3;
    if (rowAlongX && c2 > c1 && c2 > c3) return SliceOrientation::Transversal;
    if (rowAlongX && c3 > c1 && c3 > c2) return SliceOrientation::Coronal;
    if (r2 > r1 && r2 > r3 && c3 > c1 && c3 > c2) return SliceOrientation::Sagittal;
    return SliceOrientation::None;
}

SliceOrientation classifySliceOrientation(const DirectionCosines& cosines) {
    // Widening to double is exact, so the comparisons are those of the single values.
    OneBased<double, 6> wide;
    for (std::size_t k = 1; k <= 6; ++k) wide[k] = cosines[k];
    return classifySliceOrientation(wide);
}

float positionAcrossSlices(SliceOrientation orientation, const Point3D& p) {
    switch (orientation) {
        case SliceOrientation::Sagittal: return p.X;
        case SliceOrientation::Coronal: return p.Y;
        case SliceOrientation::Transversal: return p.Z;
        case SliceOrientation::None: break;
    }
    return 0.0f;
}

std::array<float, 3> sliceNormal(const DirectionCosines& c) {
    // Not normalised: the length is 1 only for perpendicular unit vectors. Row (1, 0, 0) and
    // column (0, 1, 0) give (0, 0, 1).
    return {c[2] * c[6] - c[3] * c[5], c[3] * c[4] - c[1] * c[6], c[1] * c[5] - c[2] * c[4]};
}

float positionAlongNormal(const DirectionCosines& cosines, const Point3D& p) {
    const std::array<float, 3> n = sliceNormal(cosines);
    // All-zero cosines give exact zeros, so no tolerance is needed; without this, every slice
    // would get position 0.
    if (n[0] == 0 && n[1] == 0 && n[2] == 0) return p.Z;
    return n[0] * p.X + n[1] * p.Y + n[2] * p.Z;
}

Point3D pointCoord(const DirectionCosines& cosines, const Point3D& origin, const Point3D& voxel, float dx, float dy,
                   float dz) {
    const std::array<float, 3> n = sliceNormal(cosines);
    const float a = voxel.X * dx, b = voxel.Y * dy, c = voxel.Z * dz;
    return {origin.X + a * cosines[1] + b * cosines[4] + c * n[0], origin.Y + a * cosines[2] + b * cosines[5] + c * n[1],
            origin.Z + a * cosines[3] + b * cosines[6] + c * n[2]};
}

}  // namespace qv
