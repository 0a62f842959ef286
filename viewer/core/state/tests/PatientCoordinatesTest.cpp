/*
 * Checks the conversion from voxel coordinates to a patient position and back. The first test runs
 * both directions on one ViewerState, which carries the cosines, the origin and the point between
 * the calls; the second calls the free function on grids that cannot be inverted.
 */
#include "viewer/core/state/PatientCoordinates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "viewer/core/state/ViewerState.h"

namespace qv {
namespace {

struct Geometry {
    const char* name;
    DirectionCosines cosines;
};

// An axial frame turned by 20 degrees about x, then 35 degrees about y.
DirectionCosines doubleOblique() {
    // Both turns are rotations, so row and column stay perpendicular and of unit length.
    const double a = 20 * std::numbers::pi / 180, b = 35 * std::numbers::pi / 180;
    auto turn = [&](std::array<double, 3> v) {
        const std::array<double, 3> x{v[0], v[1] * std::cos(a) - v[2] * std::sin(a), v[1] * std::sin(a) + v[2] * std::cos(a)};
        return std::array<double, 3>{x[0] * std::cos(b) + x[2] * std::sin(b), x[1], -x[0] * std::sin(b) + x[2] * std::cos(b)};
    };
    const std::array<double, 3> row = turn({1, 0, 0}), column = turn({0, 1, 0});
    DirectionCosines c;
    // Index 0 stays unused: 1 to 3 hold the row direction, 4 to 6 the column direction.
    for (int k = 0; k < 3; ++k) c[k + 1] = float(row[k]), c[k + 4] = float(column[k]);
    return c;
}

TEST(PatientCoordinates, ConvCoordUndoesPointCoordAroundEveryGeometry) {
    const Geometry geometries[] = {
        {"axial", {{1, 0, 0, 0, 1, 0}}},
        {"sagittal", {{0, 1, 0, 0, 0, -1}}},
        {"coronal", {{1, 0, 0, 0, 0, -1}}},
        {"double oblique", doubleOblique()},
    };
    // D only bounds the loops, which start 10 voxels before the grid and go beyond its end: the
    // conversion must not clip.
    const int D[3] = {40, 30, 20};
    for (const Geometry& g : geometries) {
        ViewerState s;
        s.PCIOP = g.cosines;
        s.PCPPOS[1] = -120.5f;
        s.PCPPOS[2] = 87.25f;
        s.PCPPOS[3] = -310.0f;
        for (int i = -10; i <= D[0] + 10; i += 5)
            for (int j = -10; j <= D[1] + 10; j += 5)
                for (int k = -10; k <= D[2] + 10; k += 3) {
                    const float v[3] = {i + 0.3f, j - 0.45f, k + 0.7f};
                    for (int a = 0; a < 3; ++a) s.PCRCOORD[a + 1] = v[a];
                    s.PointCoord(0.7f, 0.9f, 2.5f);
                    // Wiping the input forces ConvCoord to rebuild it from what PointCoord stored;
                    // otherwise an untouched PCRCOORD would pass.
                    s.PCRCOORD.fill(0);
                    s.ConvCoord(0.7f, 0.9f, 2.5f);
                    for (int a = 0; a < 3; ++a)
                        ASSERT_NEAR(s.PCRCOORD[a + 1], v[a], 1e-3) << g.name << " axis " << a << " at " << i << ","
                                                                   << j << "," << k;
                }
    }
}

TEST(PatientCoordinates, AGridWithoutVolumeGivesNaNNotAVoxel) {
    const DirectionCosines axial{{1, 0, 0, 0, 1, 0}};
    const DirectionCosines parallel{{1, 0, 0, 1, 0, 0}};
    const Point3D p{10, 20, 30};
    // Two grids have a voxel size of 0, one has equal row and column directions and one has
    // default cosines.
    for (const Point3D& v : {convCoord(axial, {}, p, 1, 1, 0), convCoord(axial, {}, p, 0, 1, 1),
                             convCoord(parallel, {}, p, 1, 1, 1), convCoord(DirectionCosines{}, {}, p, 1, 1, 1)}) {
        EXPECT_TRUE(std::isnan(v.X) && std::isnan(v.Y) && std::isnan(v.Z));
        EXPECT_FALSE(isFinite(v));
    }
    // The same point on a proper grid is finite, so the NaNs come from the grids.
    EXPECT_TRUE(isFinite(convCoord(axial, {}, p, 1, 1, 1)));
}

}  // namespace
}  // namespace qv
