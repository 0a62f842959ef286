/*
 * Checks that planes of differently placed series meet at the right spot in patient millimetres.
 * The series carry geometry without voxels, so the expected numbers can be worked out by hand from
 * a first position and a step. Points travel from a viewport's plane into patient space and back
 * through patientPosition and planePointOf, while referenceSegment, syncPosition and
 * cursorPosition derive lines and slices from that same geometry. A viewport only points at its
 * volume, so the volumes are locals that outlive it. Where the geometry has no answer, an empty
 * optional is expected.
 */
#include "viewer/core/geometry/PatientPlanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/GeometryFixtures.h"

namespace qv {
namespace {

using V = ViewportOrientation;

using test::cosinesOf;
using test::kAxial;
using test::kSagittal;
using test::series;

// Column 0, row 0 of slice k has its centre at (-10, -8, firstZ + k·zmm), with 1 mm pixels. Two
// such series differ only in slice count, slice step and start, which keeps their planes parallel.
VolumeData axialSeries(int Z, float zmm, float firstZ) {
    return series(20, 16, Z, 1, 1, zmm, kAxial, {-10, -8, firstZ}, {0, 0, zmm}, SliceOrientation::Transversal);
}

// The coordinates are widened before they are subtracted, so the difference itself adds no float
// rounding to a tolerance check.
double distance(const Point3D& a, const Point3D& b) {
    return std::hypot(double(a.X) - b.X, double(a.Y) - b.Y, double(a.Z) - b.Z);
}

TEST(PatientPlanes, LinesOfTwoPlanesOfOneSeriesCrossAtTheCentresOfTheirSlices) {
    const VolumeData v = axialSeries(12, 2.5f, 0);
    const ViewportPlane transversal{&v, V::Transversal, 7}, sagittal{&v, V::Sagittal, 9};
    // Slice 7 of 12 in the sagittal plane: slices count upwards, so its band is centred at
    // down = 12 − 7.5; across it runs from the first to the last row's centre.
    const auto intoSagittal = referenceSegment(transversal, sagittal);
    ASSERT_TRUE(intoSagittal);
    // The segment is in patient space; planePointOf brings its ends back into the sagittal plane,
    // where they can be compared with voxel counts.
    const auto a = planePointOf(sagittal, (*intoSagittal)[0]), b = planePointOf(sagittal, (*intoSagittal)[1]);
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(a->y, 4.5, 1e-4);
    EXPECT_NEAR(b->y, 4.5, 1e-4);
    // The sagittal plane has one column for each of the 16 volume rows, so the ends are 0.5 and 16
    // − 0.5 = 15.5.
    EXPECT_NEAR(a->x, 0.5, 1e-4);
    EXPECT_NEAR(b->x, 15.5, 1e-4);
    // The sagittal plane at column 9 stands in the transversal plane at across 9.5.
    const auto intoTransversal = referenceSegment(sagittal, transversal);
    ASSERT_TRUE(intoTransversal);
    for (const Point3D& p : *intoTransversal) EXPECT_NEAR(planePointOf(transversal, p)->x, 9.5, 1e-4);
    // Parallel planes cut nowhere, whatever their captions.
    EXPECT_FALSE(referenceSegment(transversal, ViewportPlane{&v, V::AsStored, 3}));
    // An axial file and the transversal plane are parallel although their orientations are named
    // differently, so the decision has to hold in both directions.
    EXPECT_FALSE(referenceSegment(ViewportPlane{&v, V::AsStored, 3}, transversal));
    EXPECT_FALSE(referenceSegment(transversal, ViewportPlane{&v, V::Transversal, 2}));
}

TEST(PatientPlanes, StoredSeriesCrossOnlyAcrossStoredOrientations) {
    const VolumeData axial = axialSeries(12, 2.5f, 0);
    const VolumeData otherAxial = axialSeries(20, 1, -5);
    // File k lies at x = 10 − k, along the normal of the sagittal cosines; rows are 2.5 mm apart
    // and run down from z = 25.
    const VolumeData sagittal = series(16, 12, 20, 1, 2.5f, 1, kSagittal, {10, -8, 25}, {-1, 0, 0}, SliceOrientation::Sagittal);
    const ViewportPlane tra{&axial, V::AsStored, 4}, tra2{&otherAxial, V::AsStored, 4}, sag{&sagittal, V::AsStored, 8};
    EXPECT_FALSE(referenceSegment(tra, tra2));
    EXPECT_FALSE(referenceSegment(tra2, tra));
    // Both directions are tried because source and target play different parts: one supplies the
    // cutting plane, the other the picture in which both ends must have a place.
    for (const auto& [from, to] : {std::pair{tra, sag}, std::pair{sag, tra}}) {
        const auto segment = referenceSegment(from, to);
        ASSERT_TRUE(segment);
        EXPECT_TRUE(planePointOf(to, (*segment)[0]) && planePointOf(to, (*segment)[1]));
    }
    // The axial file 4 lies at z = 10: in the sagittal image (rows down from z = 25, 2.5 mm)
    // that is row 6 from its centre, 6.5 from its top edge.
    const auto segment = referenceSegment(tra, sag);
    EXPECT_NEAR(planePointOf(sag, (*segment)[0])->y, 6.5, 1e-4);
    EXPECT_NEAR(planePointOf(sag, (*segment)[1])->y, 6.5, 1e-4);
    // Only the orientation label is changed. The cosines still describe a plane that crosses the
    // sagittal one, so the refusal comes from the label alone.
    VolumeData unknown = axial;
    unknown.ORIGORIENT = SliceOrientation::None;
    EXPECT_FALSE(referenceSegment(ViewportPlane{&unknown, V::AsStored, 4}, sag));
}

TEST(PatientPlanes, SynchronisationFindsTheNearestSliceAlongEachStack) {
    // Slice k lies at z = 2k in the first stack and at z = 2k − 10 in the second, so equal
    // positions are five slices apart.
    const VolumeData a = axialSeries(40, 2, 0), b = axialSeries(50, 2, -10);
    const ViewportPlane followerB{&b, V::Transversal, 0};
    // Slice 10 lies at z = 20, and (20 + 10) / 2 = 15. The last two arguments are the follower's
    // highest slice and the gap in slices added to the match.
    EXPECT_EQ(syncPosition({&a, V::Transversal, 10}, followerB, 49, 0), 15);
    EXPECT_EQ(syncPosition({&a, V::Transversal, 11}, followerB, 49, 0), 16);  // one step moves one step
    EXPECT_EQ(syncPosition({&a, V::Transversal, 11}, followerB, 49, 3), 19);  // the gap holds
    EXPECT_EQ(syncPosition({&a, V::Transversal, 12}, followerB, 49, 3), 20);
    EXPECT_FALSE(syncPosition({&a, V::Transversal, 39}, followerB, 49, 10));  // 54: left where it is
    // Slice 0 matches slice 5, and 5 − 6 = −1 lies below the stack. The result is empty and not
    // clamped to 0.
    EXPECT_FALSE(syncPosition({&a, V::Transversal, 0}, followerB, 49, -6));

    // Head to feet: the files descend in z, and the follower keeps up in both directions.
    const VolumeData down = series(20, 16, 30, 1, 1, 2, kAxial, {-10, -8, 100}, {0, 0, -2}, SliceOrientation::Transversal);
    // File 5 of the descending series lies at 100 − 10 = 90 mm, which is slice (90 − 60) / 2 = 15
    // here; the next file lies at 88 mm and gives 14.
    const VolumeData up = axialSeries(40, 2, 60);
    EXPECT_EQ(syncPosition({&down, V::AsStored, 5}, {&up, V::AsStored, 0}, 39, 0), 15);
    EXPECT_EQ(syncPosition({&down, V::AsStored, 6}, {&up, V::AsStored, 0}, 39, 0), 14);
    EXPECT_EQ(syncPosition({&up, V::AsStored, 14}, {&down, V::AsStored, 0}, 29, 0), 6);
    // The transversal slice and the stored file with the same index share one position here, so
    // the leader's orientation must not change the answer.
    EXPECT_EQ(syncPosition({&up, V::Transversal, 14}, {&down, V::AsStored, 0}, 29, 0), 6);

    // Sagittal stacks are compared along x, not z.
    const VolumeData sag1 = series(16, 12, 40, 1, 2.5f, 1.5f, kSagittal, {-50, -8, 25}, {1.5f, 0, 0}, SliceOrientation::Sagittal);
    // All files of both stacks share z = 25, so a comparison along z could not tell them apart.
    const VolumeData sag2 = series(16, 12, 30, 1, 2.5f, 3, kSagittal, {-40, -8, 25}, {3, 0, 0}, SliceOrientation::Sagittal);
    EXPECT_EQ(syncPosition({&sag1, V::AsStored, 20}, {&sag2, V::AsStored, 0}, 29, 0), 7);  // x = -20: 6.67
    EXPECT_EQ(syncPosition({&sag1, V::AsStored, 22}, {&sag2, V::AsStored, 0}, 29, 0), 8);  // x = -17: 7.67

    EXPECT_TRUE(followsInSync({&a, V::Transversal, 0}, {&b, V::Transversal, 0}));
    EXPECT_FALSE(followsInSync({&a, V::Transversal, 0}, {&b, V::Sagittal, 0}));
    // A volume plane may follow stored files, provided the files were acquired in that same
    // orientation.
    EXPECT_TRUE(followsInSync({&a, V::Transversal, 0}, {&up, V::AsStored, 0}));
    EXPECT_TRUE(followsInSync({&sag1, V::AsStored, 0}, {&sag2, V::AsStored, 0}));
    EXPECT_FALSE(followsInSync({&sag1, V::AsStored, 0}, {&up, V::AsStored, 0}));
}

TEST(PatientPlanes, ACursorPointLandsWithinAVoxelOfItselfInAnObliqueSeries) {
    const VolumeData a = series(40, 40, 30, 1, 1, 2, kAxial, {-20, -20, -30}, {0, 0, 2}, SliceOrientation::Transversal);
    const double t = 20 * std::numbers::pi / 180;
    // The columns are tilted by 20 degrees about the patient's x axis, so no slice of this series
    // is parallel to one of the first.
    const DirectionCosines tilted = cosinesOf({1, 0, 0}, {0, std::cos(t), std::sin(t)});
    // The step is zero because only volume planes are shown below; their slices are placed by the
    // cosines and the first position, not by the file positions.
    const VolumeData b = series(50, 50, 40, 0.8f, 0.8f, 1.5f, tilted, {-20, -15, -40}, {0, 0, 0}, SliceOrientation::Transversal);
    const auto clicked = patientPosition({&a, V::Transversal, 12}, {17.3, 23.8});
    ASSERT_TRUE(clicked);
    EXPECT_NEAR(clicked->Z, -6, 1e-5);  // slice 12 at 2 mm from -30
    EXPECT_NEAR(clicked->X, -20 + 16.8, 1e-5);  // the pixel's place less half a voxel
    for (const V shown : {V::Transversal, V::Sagittal, V::Coronal}) {
        // The slice is looked up first and then put into the viewport, since the place within the
        // plane and the way back both depend on it.
        const auto slice = cursorPosition({&b, shown, 0}, *clicked);
        ASSERT_TRUE(slice);
        const ViewportPlane target{&b, shown, *slice};
        const auto place = planePointOf(target, *clicked);
        ASSERT_TRUE(place);
        const auto found = patientPosition(target, *place);
        ASSERT_TRUE(found);
        // The cursor snaps to a whole slice, so the point does not return exactly; the allowance
        // is the largest voxel edge, 1.5 mm.
        EXPECT_LE(distance(*found, *clicked), 1.5) << static_cast<char>(shown);
    }
    // The same viewport gets its own pixel back.
    const auto own = planePointOf({&a, V::Transversal, 12}, *clicked);
    EXPECT_NEAR(own->x, 17.3, 1e-4);
    EXPECT_NEAR(own->y, 23.8, 1e-4);
    EXPECT_EQ(cursorPosition({&a, V::Transversal, 0}, *clicked), 12);
}

TEST(PatientPlanes, AFourDimensionalStoredTargetStepsItsPhasesASlice) {
    VolumeData v = axialSeries(6, 2.5f, 0);
    v.TDIM = 10;
    // The positions are copied first because a vector must not be given its own elements as the
    // range to insert.
    const std::vector<Point3D> slices = v.ORIGLOC;
    for (int t = 1; t < 10; ++t) v.ORIGLOC.insert(v.ORIGLOC.end(), slices.begin(), slices.end());
    const ViewportPlane target{&v, V::AsStored, 0};
    // Files count phases fastest: 7.5 mm is slice 3, whose first file is 3 · 10 = 30. ORIGLOC
    // lists whole phases instead, so file 47 is slice 47 / 10 = 4 at 10 mm, while entry 47 of the
    // list belongs to slice 5 at 12.5 mm.
    EXPECT_EQ(cursorPosition(target, {0, 0, 7.5f}), 30);
    EXPECT_EQ(cursorPosition(target, {0, 0, 10}), 40);
    // File 47 shows slice 4.
    EXPECT_NEAR(storedPlane(v, 47)->position.Z, 10, 1e-6);
}

TEST(PatientPlanes, ASingularGeometryGivesNoLineCrossOrSliderMove) {
    const VolumeData good = axialSeries(12, 2.5f, 0);
    VolumeData flat = good;
    flat.ZMM = 0;
    VolumeData noCosines = good;
    noCosines.XYZXYZ.fill(0);
    // The point lies inside the good volume, so an empty result below is due to the geometry and
    // not to the place asked for.
    const Point3D p{1, 2, 3};
    // Each volume differs from the good one in one property, and all three planes must refuse it,
    // whichever axis is affected.
    for (const VolumeData* bad : {&flat, &noCosines}) {
        for (const V shown : {V::Transversal, V::Sagittal, V::Coronal}) {
            const ViewportPlane viewport{bad, shown, 3};
            EXPECT_FALSE(planePointOf(viewport, p));
            EXPECT_FALSE(cursorPosition(viewport, p));
            EXPECT_FALSE(syncPosition({&good, shown, 4}, viewport, 11, 0));
        }
    }
    EXPECT_FALSE(referenceSegment({&noCosines, V::Transversal, 3}, {&good, V::Sagittal, 2}));
    VolumeData empty = good;
    // The volume's own geometry stays valid; only the stored orientation, which takes its planes
    // from the file positions, loses its answer.
    empty.ORIGLOC.clear();
    EXPECT_FALSE(storedPlane(empty, 0));
    EXPECT_FALSE(cursorPosition({&empty, V::AsStored, 0}, p));
    EXPECT_FALSE(patientPosition({&empty, V::AsStored, 0}, {1, 1}));
}

}  // namespace
}  // namespace qv
