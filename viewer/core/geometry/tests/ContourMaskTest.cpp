#include "viewer/core/geometry/ContourMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qv {
namespace {

using V = ViewportOrientation;

// A slot of X x Y x Z voxels of the given size, without voxels: the mask needs its geometry.
VolumeData slotOf(int32_t X, int32_t Y, int32_t Z, float xmm, float ymm, float zmm) {
    VolumeData v;
    v.XDIM = X, v.YDIM = Y, v.ZDIM = Z, v.TDIM = 1;
    v.XMM = xmm, v.YMM = ymm, v.ZMM = zmm;
    v.ORIGORIENT = SliceOrientation::Transversal;
    return v;
}

// The outline of the plane's box [c0, c1] x [r0, r1] (inclusive voxels) traced as a mouse
// would: points every quarter voxel along its border, each the picture pixel under it.
std::vector<VPoint> traceBox(const PictureFrame& frame, int c0, int c1, int r0, int r1, int side) {
    std::vector<Point2D> corners{{double(c0), double(r0)}, {c1 + 1.0, double(r0)}, {c1 + 1.0, r1 + 1.0},
                                 {double(c0), r1 + 1.0}};
    std::vector<VPoint> points;
    for (size_t i = 0; i < corners.size(); ++i) {
        const Point2D a = corners[i], b = corners[(i + 1) % corners.size()];
        const int steps = static_cast<int>(4 * (std::abs(b.x - a.x) + std::abs(b.y - a.y)));
        for (int s = 0; s < steps; ++s) {
            const double f = double(s) / steps;
            const Point2D picture = picturePointOfPlane(frame, {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)}, side, side);
            points.push_back({static_cast<int32_t>(std::floor(picture.x)), static_cast<int32_t>(std::floor(picture.y))});
        }
    }
    return points;
}

// The first cell that breaks "inside the box shrunk by one, outside the box grown by one".
std::string boxMismatch(const PlaneMask& mask, int c0, int c1, int r0, int r1) {
    for (int r = 0; r < mask.rows; ++r)
        for (int c = 0; c < mask.columns; ++c) {
            const bool core = c > c0 && c < c1 && r > r0 && r < r1;
            const bool hull = c >= c0 - 1 && c <= c1 + 1 && r >= r0 - 1 && r <= r1 + 1;
            if ((core && !mask.inside(c, r)) || (!hull && mask.inside(c, r)))
                return "cell " + std::to_string(c) + "," + std::to_string(r) + (core ? " missing" : " extra");
        }
    return {};
}

TEST(ContourMask, ATracedBlockIsMarkedWithinOneVoxelAtEveryZoomAndPan) {
    const VolumeData slot = slotOf(128, 128, 40, 1, 1, 2);
    struct Case { V plane; float zoom; VPoint pan; bool fast; int c0, c1, r0, r1; };
    const Case cases[] = {
        {V::Transversal, 1, {0, 0}, false, 40, 79, 30, 69},
        {V::Transversal, 0.5f, {0, 0}, false, 40, 79, 30, 69},
        {V::Transversal, 2, {0, 0}, false, 40, 79, 30, 69},
        {V::Transversal, 0.5f, {7, -5}, false, 40, 79, 30, 69},
        {V::Transversal, 1, {-12, 9}, false, 40, 79, 30, 69},
        {V::Transversal, 2, {10, 4}, false, 40, 79, 30, 69},
        {V::Transversal, 1, {6, 6}, true, 40, 79, 30, 69},  // fast display: every second voxel drawn
        // The sagittal plane of 128 x 40 voxels of 1 x 2 mm, framed with a margin above and below.
        {V::Sagittal, 1, {0, 0}, false, 20, 100, 5, 30},
        {V::Coronal, 2, {3, -2}, false, 30, 70, 10, 25},
    };
    for (const Case& c : cases) {
        const PictureFrame frame = planeFrame(slot, c.plane, 0, c.zoom, c.pan, c.fast);
        const PlaneExtent e = planeExtent(slot, c.plane);
        const PlaneMask mask = contourMask(frame, traceBox(frame, c.c0, c.c1, c.r0, c.r1, 768), 768, 768,
                                           e.columns, e.rows);
        EXPECT_EQ(boxMismatch(mask, c.c0, c.c1, c.r0, c.r1), "")
            << codeOf(c.plane) << " zoom " << c.zoom << " pan " << c.pan.X << "," << c.pan.Y;
        EXPECT_GE(mask.count(), size_t(c.c1 - c.c0 - 1) * size_t(c.r1 - c.r0 - 1));
    }
}

TEST(ContourMask, WindingRuleAndOutlineDecideWhatIsInside) {
    // A square drawn twice in the same direction stays inside (winding 2).
    std::vector<Point2D> twice{{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}, {8, 2}, {8, 8}, {2, 8}};
    EXPECT_EQ(rasterizeContour(twice, 10, 10).count(), 49u);  // cells 2..8 both ways
    // A figure eight: both loops are inside, the gap between them is not.
    std::vector<Point2D> eight{{1.5, 1.5}, {4.5, 1.5}, {4.5, 4.5}, {7.5, 4.5}, {7.5, 7.5}, {4.5, 7.5}, {4.5, 4.5},
                               {1.5, 4.5}};
    const PlaneMask m = rasterizeContour(eight, 10, 10);
    EXPECT_TRUE(m.inside(3, 3));
    EXPECT_TRUE(m.inside(6, 6));
    EXPECT_FALSE(m.inside(6, 3));
    EXPECT_FALSE(m.inside(3, 6));
    // A point alone (a press and release without a move) marks the voxel under it.
    const PlaneMask dot = rasterizeContour({{3.2, 4.7}}, 10, 10);
    EXPECT_EQ(dot.count(), 1u);
    EXPECT_TRUE(dot.inside(3, 4));
    // Column 0 and row 0 can be inside.
    EXPECT_TRUE(rasterizeContour({{0, 0}, {3, 0}, {3, 3}, {0, 3}}, 10, 10).inside(0, 0));
}

TEST(ContourMask, OnlyWhatLiesOnThePlaneCounts) {
    // Running past the edges: the part on the plane, edge cells included.
    const PlaneMask past = rasterizeContour({{-50, -50}, {5.5, -50}, {5.5, 4.5}, {-50, 4.5}}, 10, 10);
    EXPECT_EQ(past.count(), 6u * 5u);
    EXPECT_TRUE(past.inside(0, 0));
    EXPECT_TRUE(past.inside(5, 4));
    // Wholly outside: nothing, also around the plane.
    EXPECT_EQ(rasterizeContour({{20, 20}, {30, 20}, {30, 30}}, 10, 10).count(), 0u);
    EXPECT_EQ(rasterizeContour({{-5, -5}, {15, -5}, {15, -1}, {-5, -1}}, 10, 10).count(), 0u);
    // Around the whole plane: all of it.
    EXPECT_EQ(rasterizeContour({{-5, -5}, {15, -5}, {15, 15}, {-5, 15}}, 10, 10).count(), 100u);
    // No point, a flat plane, a point that is not a number, a view that cannot be undone.
    EXPECT_EQ(rasterizeContour({}, 10, 10).count(), 0u);
    EXPECT_EQ(rasterizeContour({{1, 1}, {5, 1}, {5, 5}}, 0, 10).cells.size(), 0u);
    EXPECT_EQ(rasterizeContour({{1, 1}, {NAN, 1}, {5, 5}}, 10, 10).count(), 0u);
    PictureFrame flat = planeFrame(slotOf(16, 16, 4, 1, 1, 1), V::Transversal, 0, 0, {0, 0}, false);
    EXPECT_EQ(contourMask(flat, {{1, 1}, {200, 1}, {200, 200}}, 768, 768, 16, 16).count(), 0u);
}

TEST(ContourMask, ZoomedOutEveryEnclosedVoxelIsMarked) {
    // At zoom 0.5 a picture pixel of a 384 picture covers several voxels of a 512 plane: no
    // voxel whose centre lies inside may be missed.
    const VolumeData slot = slotOf(512, 512, 4, 0.5f, 0.5f, 1);
    const PictureFrame frame = planeFrame(slot, V::Transversal, 0, 0.5f, {0, 0}, false);
    const std::vector<VPoint> contour{{120, 110}, {260, 130}, {240, 270}, {130, 250}};
    const PlaneMask mask = contourMask(frame, contour, 384, 384, 512, 512);
    std::vector<Point2D> outline;
    for (const VPoint& p : contour) outline.push_back(*planePointOfPicture(frame, {p.X + 0.5, p.Y + 0.5}, 384, 384));
    // Every centre strictly inside the polygon (convex: on the left of each edge) is marked.
    size_t missing = 0;
    for (int r = 0; r < 512; ++r)
        for (int c = 0; c < 512; ++c) {
            bool in = true;
            for (size_t i = 0; i < outline.size(); ++i) {
                const Point2D a = outline[i], b = outline[(i + 1) % outline.size()];
                in = in && (b.x - a.x) * (r + 0.5 - a.y) - (b.y - a.y) * (c + 0.5 - a.x) > 0;
            }
            if (in && !mask.inside(c, r)) ++missing;
        }
    EXPECT_EQ(missing, 0u);
    EXPECT_GT(mask.count(), 10000u);
}

}  // namespace
}  // namespace qv
