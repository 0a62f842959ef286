// The geometry core that the viewer's loader, the series ordering and the perfusion program
// share. The expected values were computed with the separate classifiers and voxel-position
// routines that the viewer and the perfusion program had before they shared this one; both
// gave exactly these results.
#include <gtest/gtest.h>

#include "common/VolumeGeometry.h"

namespace qv {
namespace {

TEST(VolumeGeometry, OrientationCasesClassifyAndPlaceVoxelsAsBefore) {
    struct Case {
        const char* name;
        double cosines[6];
        SliceOrientation orientation;
        Point3D origin, voxel;
        float dx, dy, dz;
        Point3D expectedPoint;
        Point3D position;  // an image position, for the coordinate across the slices
        float expectedAcross;
    };
    using O = SliceOrientation;
    const Case cases[] = {
        {"transversal", {1, 0, 0, 0, 1, 0}, O::Transversal, {-120.5f, -98.25f, 33.0f}, {3, 5, 7}, 0.7f, 0.8f, 2.5f,
         {-118.400002f, -94.25f, 50.5f}, {-120.5f, -98.25f, 33.0f}, 33.0f},
        {"coronal", {1, 0, 0, 0, 0, -1}, O::Coronal, {-120.5f, 14.75f, 90.0f}, {3, 5, 7}, 0.7f, 0.8f, 2.5f,
         {-118.400002f, 32.25f, 86.0f}, {-120.5f, 14.75f, 90.0f}, 14.75f},
        {"sagittal", {0, 1, 0, 0, 0, -1}, O::Sagittal, {-6.5f, -110.0f, 95.5f}, {3, 5, 7}, 0.7f, 0.8f, 2.5f,
         {-24.0f, -107.900002f, 91.5f}, {-6.5f, -110.0f, 95.5f}, -6.5f},
        {"oblique transversal (20 degrees about x)", {1, 0, 0, 0, 0.9396926207859084, -0.3420201433256687},
         O::Transversal, {-100.0f, -80.0f, 20.0f}, {10, 20, 4}, 0.5f, 0.5f, 3.0f,
         {-95.0f, -66.4988327f, 27.8561096f}, {-100.0f, -80.0f, 20.0f}, 20.0f},
        {"double oblique coronal",
         {0.8137976813493738, 0.3420201433256687, 0.4698463103929542, -0.4131759111665348, -0.2185080122244105,
          0.8841617668896484},
         O::Coronal, {-90.0f, 30.0f, 60.0f}, {2, 9, 5}, 0.9f, 0.9f, 4.0f, {-83.7805634f, 10.5725632f, 67.277298f},
         {-90.0f, 30.0f, 60.0f}, 30.0f},
        {"oblique 45 degrees (a tie: no plane)", {0.7071067811865476, 0.7071067811865476, 0, 0, 0, -1}, O::None,
         {0, 0, 0}, {4, 4, 4}, 1, 1, 1, {0.0f, 5.65685415f, -4.0f}, {1.0f, 2.0f, 3.0f}, 0.0f},
        {"mirrored transversal", {-1, 0, 0, 0, -1, 0}, O::Transversal, {120.0f, 100.0f, -15.0f}, {3, 5, 7}, 0.7f, 0.8f,
         2.5f, {117.900002f, 96.0f, 2.5f}, {120.0f, 100.0f, -15.0f}, -15.0f},
        {"mirrored coronal", {-1, 0, 0, 0, 0, 1}, O::Coronal, {118.0f, 10.0f, -60.0f}, {3, 5, 7}, 0.7f, 0.8f, 2.5f,
         {115.900002f, 27.5f, -56.0f}, {118.0f, 10.0f, -60.0f}, 10.0f},
        {"mirrored sagittal", {0, -1, 0, 0, 0, 1}, O::Sagittal, {4.0f, 105.0f, -70.0f}, {3, 5, 7}, 0.7f, 0.8f, 2.5f,
         {-13.5f, 102.900002f, -66.0f}, {4.0f, 105.0f, -70.0f}, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneBased<double, 6> header;
        DirectionCosines stored;
        for (std::size_t k = 1; k <= 6; ++k) {
            header[k] = c.cosines[k - 1];
            stored[k] = static_cast<float>(c.cosines[k - 1]);
        }
        EXPECT_EQ(classifySliceOrientation(header), c.orientation);
        EXPECT_EQ(classifySliceOrientation(stored), c.orientation);
        EXPECT_EQ(positionAcrossSlices(c.orientation, c.position), c.expectedAcross);
        // Bit for bit: both former routines summed in this order in single precision.
        const Point3D p = pointCoord(stored, c.origin, c.voxel, c.dx, c.dy, c.dz);
        EXPECT_EQ(p, c.expectedPoint) << p.X << ", " << p.Y << ", " << p.Z;
    }
}

// Slices of one stack differ along the normal whatever the plane; without cosines the height
// tells them apart.
TEST(VolumeGeometry, PositionAlongTheSliceNormal) {
    struct Case { DirectionCosines cosines; float expected; };
    const Point3D p{2, 3, 5};
    const Case cases[] = {
        {{1, 0, 0, 0, 1, 0}, 5},    // transversal: +z
        {{1, 0, 0, 0, 0, -1}, 3},   // coronal: +y
        {{0, 1, 0, 0, 0, -1}, -2},  // sagittal: -x
        {{0, 0, 0, 0, 0, 0}, 5},    // no cosines: the height
    };
    for (const Case& c : cases) EXPECT_EQ(positionAlongNormal(c.cosines, p), c.expected);
}

}  // namespace
}  // namespace qv
