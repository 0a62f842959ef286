/*
 * Checks the chain of mappings between a control pixel and the voxel shown under it, and the way
 * back. A control point goes through the centred picture rectangle to a picture point, then
 * through view transform, margins and resolution step to a plane point, and finally to a voxel.
 * The links are tested singly with hand-worked numbers, then together as a round trip over many
 * views. Coordinates are continuous, with pixel n spanning n to n + 1, so its centre is n + 0.5.
 */
#include "viewer/core/geometry/ViewportGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "support/GeometryFixtures.h"
#include "viewer/core/geometry/PatientPlanes.h"

namespace qv {
namespace {

using V = ViewportOrientation;
constexpr SliceOrientation kTRA = SliceOrientation::Transversal, kCOR = SliceOrientation::Coronal;

TEST(ViewportGeometry, MarginsMakeTheFieldOfViewSquareInMillimetres) {
    struct Case { ViewportOrientation plane; SlotGeometry slot; int resFact; PlaneMargins expected; };
    // The shorter side is padded in its own pixels. In the second case 40 slices of 5 mm give 200
    // mm against 256 mm across; the 56 mm lacking are 11.2 slices, so 11. In the fourth, 106 mm at
    // 0.5 mm a slice make 212.
    const Case cases[] = {
        {V::Transversal, {512, 512, 10, 0.5f, 0.5f, 1, 0, kTRA}, 1, {0, 0}},
        {V::Sagittal, {256, 256, 40, 1, 1, 5, 0, kTRA}, 1, {0, 11}},
        {V::Sagittal, {256, 256, 40, 1, 1, 5, 0, kTRA}, 2, {0, 6}},  // nearest(5.5)
        {V::Coronal, {256, 256, 300, 1, 1, 0.5f, 0, kTRA}, 1, {0, 212}},
        {V::Coronal, {256, 256, 40, 1, 1, 5, 2, kCOR}, 1, {24, 0}},  // 40 slices of 5 + 2 mm: 280 mm
        {V::Transversal, {256, 128, 1, 1, 1, 1, 0, kTRA}, 1, {0, 128}},
        {V::Transversal, {128, 256, 1, 1, 1, 1, 0, kTRA}, 1, {128, 0}},
        {V::AsStored, {128, 256, 1, 1, 1, 1, 0, kTRA}, 1, {0, 0}},  // no plane, no margins
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto m = planeMargins(c.plane, c.slot, c.resFact);
        EXPECT_EQ(m.across, c.expected.across) << "case " << i;
        EXPECT_EQ(m.down, c.expected.down) << "case " << i;
    }
}

TEST(ViewportGeometry, ViewTransformMovesPixelCentresAsDocumented) {
    // With pixel centres at whole coordinates, p lands at zoom·R·(p + pan − c − ½) + pan + c − ½.
    struct Case { float rotation, zoom; VPoint pan; int w, h; };
    // Odd sizes put the centre on a half coordinate, and the negative angle and unequal sides
    // would expose a swapped sign or axis.
    const Case cases[] = {{30, 2.5f, {7, -3}, 40, 25}, {-135, 0.5f, {0, 0}, 17, 33}, {90, 1, {1, 0}, 8, 8}};
    for (const Case& c : cases) {
        const Affine2D m = viewTransform(c.rotation, c.zoom, c.pan, c.w, c.h);
        const double t = c.rotation * std::numbers::pi / 180, cx = c.w / 2.0, cy = c.h / 2.0;
        for (const Point2D p : {Point2D{0, 0}, Point2D{3, 11}, Point2D{-4.5, 20.25}}) {
            // The pan enters twice, before the turn and after the zoom, so a picture moves by pan
            // · (zoom + 1) when it is not rotated, besides the half-pixel terms.
            const double ux = p.x + c.pan.X - cx - 0.5, uy = p.y + c.pan.Y - cy - 0.5;
            const double ex = c.zoom * (ux * std::cos(t) - uy * std::sin(t)) + c.pan.X + cx - 0.5;
            const double ey = c.zoom * (ux * std::sin(t) + uy * std::cos(t)) + c.pan.Y + cy - 0.5;
            // The formula speaks of pixel centres at whole coordinates while the transform uses
            // centres at n + 0.5, hence the half added before and removed after.
            const Point2D got = m.map({p.x + 0.5, p.y + 0.5});
            EXPECT_NEAR(got.x - 0.5, ex, 1e-9);
            EXPECT_NEAR(got.y - 0.5, ey, 1e-9);
        }
    }
    // Untouched: the identity, without the half-pixel terms.
    EXPECT_EQ(viewTransform(0, 1, {0, 0}, 40, 25).map({3.25, 7.5}), (Point2D{3.25, 7.5}));
    // Pan (1, 0) at zoom 1: one right and one up.
    EXPECT_EQ(viewTransform(0, 1, {1, 0}, 40, 25).map({3.5, 7.5}), (Point2D{4.5, 6.5}));
    // Zoom 0 collapses the plane to a point, so there is no way back and callers must test for it.
    EXPECT_FALSE(viewTransform(0, 0, {0, 0}, 40, 25).inverted());
    EXPECT_EQ(panAtStep({7, -3}, 2), (VPoint{4, -2}));  // halves to even
    // 2.5 goes to 2 and −2.5 to −2, which rounding away from zero would turn into 3 and −3.
    EXPECT_EQ(panAtStep({5, -5}, 2), (VPoint{2, -2}));
}

TEST(ViewportGeometry, PictureMappingFitsThePictureAtWholePixels) {
    struct Case { int W, H, w, h; PictureRect expected; };
    // The scale is the smaller of the two side ratios, and the leftover is halved downwards: 385 −
    // 384 leaves 1 and a left edge of 0, 451 − 300 leaves 151 and a top edge of 75. An empty
    // picture gives an empty rectangle.
    const Case cases[] = {
        {384, 384, 768, 768, {0, 0, 384, 384}},  {500, 384, 768, 768, {58, 0, 384, 384}},
        {385, 384, 768, 768, {0, 0, 384, 384}},  {300, 451, 512, 512, {0, 75, 300, 300}},
        {400, 100, 300, 150, {100, 0, 200, 100}}, {100, 100, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PictureRect r = pictureRect(c.W, c.H, c.w, c.h);
        EXPECT_EQ(std::tuple(r.left, r.top, r.width, r.height),
                  std::tuple(c.expected.left, c.expected.top, c.expected.width, c.expected.height))
            << c.W << "x" << c.H;
    }
    // The corner of control pixel (58 + 10, 3) in a 500 x 384 control shows picture point (20, 6).
    EXPECT_EQ(picturePoint(500, 384, 768, 768, {68, 3}), (Point2D{20, 6}));
    EXPECT_EQ(controlPoint(500, 384, 768, 768, {20, 6}), (Point2D{68, 3}));
}

// A slot of the given size and voxel sizes, axial.
VolumeData slotOf(int X, int Y, int Z, float xmm, float ymm, float zmm) {
    // The first position keeps its default because these tests work in voxels and never ask for a
    // patient position.
    return test::series(X, Y, Z, xmm, ymm, zmm, test::kAxial, {}, {0, 0, zmm}, kTRA);
}

// Every pixel of a control, taken at its centre back to the voxel under it and forwards again,
// comes back to that centre: over zoom, rotation, pan, the four orientations, controls wider and
// taller than square, full and fast display.
TEST(ViewportGeometry, EveryControlPixelGoesToItsVoxelAndBack) {
    const VolumeData small = slotOf(23, 17, 11, 0.6f, 1.1f, 2.3f);  // margins across in all three planes
    const VolumeData wide = slotOf(600, 40, 30, 0.5f, 2, 3);        // resolution step 2 in fast display
    const float zooms[] = {0.5f, 1, 2.5f};
    const float rotations[] = {0, 30, 90, -135};
    const VPoint pans[] = {{0, 0}, {7, -3}};
    // A square picture leaves bars of 15 pixels at the sides of the first control, and above and
    // below in the second.
    const std::pair<int, int> controls[] = {{120, 90}, {90, 120}};
    struct Shown { const char* name; const VolumeData* slot; ViewportOrientation orientation; };
    const Shown shown[] = {{"T", &small, V::Transversal}, {"S", &small, V::Sagittal}, {"C", &small, V::Coronal},
                           {"O 30x20", nullptr, V::AsStored}, {"T wide", &wide, V::Transversal},
                           {"C wide", &wide, V::Coronal}};
    for (const Shown& s : shown)
        for (const bool fast : {false, true})
            for (const float zoom : zooms)
                for (const float rotation : rotations)
                    for (const VPoint pan : pans)
                        for (const auto& [W, H] : controls) {
                            // An as-stored picture has no volume behind it, so its frame is built
                            // from the file's own 30 x 20 pixels.
                            const PictureFrame frame = s.slot ? planeFrame(*s.slot, s.orientation, rotation, zoom, pan, fast)
                                                              : asStoredFrame({30, 20, 1, 1}, rotation, zoom, pan);
                            const int side = fast ? 384 : 768;
                            // Slice 5 exists along every axis of both volumes. With a null slot
                            // this viewport is not used.
                            const ViewportPlane viewport{s.slot, s.orientation, 5};
                            const std::string where = std::string(s.name) + (fast ? " fast" : "") + " zoom " +
                                                      std::to_string(zoom) + " rotation " + std::to_string(rotation) +
                                                      " pan " + std::to_string(pan.X) + " control " +
                                                      std::to_string(W) + "x" + std::to_string(H);
                            // The loop also covers pixels in the bars and beyond the voxel grid.
                            // They must come back too, so none of the mappings may clamp a point
                            // to the picture or the grid.
                            for (int Y = 0; Y < H; ++Y)
                                for (int X = 0; X < W; ++X) {
                                    const Point2D centre{X + 0.5, Y + 0.5};
                                    const auto plane =
                                        planePointOfPicture(frame, picturePoint(W, H, side, side, centre), side, side);
                                    // Assertions end the test at the first failure; there are 576
                                    // views of 10,800 pixels each, and a broken mapping would
                                    // otherwise report almost every one.
                                    ASSERT_TRUE(plane) << where;
                                    Point2D back = *plane;
                                    if (s.slot) {
                                        const Point3D voxel = volLoc(viewport, *plane);
                                        // The depth must survive exactly, since a voxel attributed
                                        // to a neighbouring slice would move the cursor elsewhere.
                                        ASSERT_EQ(sliceOfVoxel(s.orientation, voxel), 5) << where;
                                        back = planePointOfVoxel(s.orientation, s.slot->ZDIM, voxel);
                                    }
                                    const Point2D again =
                                        controlPoint(W, H, side, side, picturePointOfPlane(frame, back, side, side));
                                    // The voxel is held in floats and the zoom magnifies their
                                    // rounding, so the comparison allows a thousandth of a pixel.
                                    ASSERT_NEAR(again.x, centre.x, 1e-3) << where << " at " << X << "," << Y;
                                    ASSERT_NEAR(again.y, centre.y, 1e-3) << where << " at " << X << "," << Y;
                                }
                        }
}

TEST(ViewportGeometry, PlaneRowsOfSagittalAndCoronalCountSlicesUpwards) {
    // Voxel z spans z..z+1, so on a plane of 11 slices the top row shows slice 10.
    const Point3D top = voxelOfPlanePoint(V::Sagittal, 11, {2.5, 0.5}, 4);
    EXPECT_EQ(top, (Point3D{4, 2.5f, 10.5f}));
    // The bottom row, at 10.5 of 11, gives z = 11 − 10.5 = 0.5, the centre of slice 0. The
    // transversal plane below keeps its row as y, without the reversal.
    EXPECT_EQ(voxelOfPlanePoint(V::Coronal, 11, {2.5, 10.5}, 4), (Point3D{2.5f, 4, 0.5f}));
    EXPECT_EQ(voxelOfPlanePoint(V::Transversal, 11, {2.5, 10.5}, 4), (Point3D{2.5f, 10.5f, 4}));
    // At resolution step 2 a canvas pixel's centre sits on the centre of the voxel it shows.
    const VolumeData wide = slotOf(600, 40, 30, 0.5f, 2, 3);
    const PictureFrame frame = planeFrame(wide, V::Transversal, 0, 1, {0, 0}, true);
    ASSERT_EQ(frame.step, 2);
    // Canvas pixel 5 shows voxel 10, so their centres 5.5 and 10.5 must meet: (10.5 + 0.5) / 2 =
    // 5.5. Plain halving would give 5.25 and set the cursor a quarter pixel off.
    const Point2D c = canvasPointOfPlane(frame, {10.5, 4.5});
    EXPECT_EQ(c, (Point2D{5.5 + frame.left, 2.5 + frame.top}));
}

}  // namespace
}  // namespace qv
