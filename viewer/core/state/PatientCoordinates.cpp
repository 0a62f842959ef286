/*
 * Solves a 3x3 linear system to place a patient position in a voxel grid. The grid's three step
 * vectors form the columns, and each unknown is the determinant with its own column swapped for
 * the offset from the origin, over the plain one. The sums run in double and are narrowed to float
 * at the end.
 */
#include "viewer/core/state/PatientCoordinates.h"

#include <array>
#include <cmath>
#include <limits>

namespace qv {

namespace {

using Column = std::array<double, 3>;

// Rule of Sarrus on the matrix with columns a, b, c.
double determinant(const Column& a, const Column& b, const Column& c) {
    return a[0] * b[1] * c[2] + b[0] * c[1] * a[2] + c[0] * a[1] * b[2] - c[0] * b[1] * a[2] - a[0] * c[1] * b[2] -
           b[0] * a[1] * c[2];
}

}  // namespace

Point3D convCoord(const DirectionCosines& cosines, const Point3D& origin, const Point3D& p, float dx, float dy,
                  float dz) {
    const std::array<float, 3> n = sliceNormal(cosines);
    // The cosines are read from index 1 to 6; element 0 takes no part here.
    const Column a{double(cosines[1]) * dx, double(cosines[2]) * dx, double(cosines[3]) * dx};
    const Column b{double(cosines[4]) * dy, double(cosines[5]) * dy, double(cosines[6]) * dy};
    const Column c{double(n[0]) * dz, double(n[1]) * dz, double(n[2]) * dz};
    const Column rhs{double(p.X) - origin.X, double(p.Y) - origin.Y, double(p.Z) - origin.Z};
    const double det = determinant(a, b, c);
    // Without this test a flat grid would divide by zero; NaN lets isFinite turn the point away.
    if (det == 0.0 || !std::isfinite(det)) {
        constexpr float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan};
    }
    return {static_cast<float>(determinant(rhs, b, c) / det), static_cast<float>(determinant(a, rhs, c) / det),
            static_cast<float>(determinant(a, b, rhs) / det)};
}

bool isFinite(const Point3D& p) { return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z); }

}  // namespace qv
