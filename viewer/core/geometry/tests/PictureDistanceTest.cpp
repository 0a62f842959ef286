/*
 * Checks how a distance between two picture points becomes millimetres. measuringFrame first
 * gathers voxel spacing, margins and view for one slot, then pictureLengthMm applies that frame to
 * two points in a picture of given size. Each step can refuse with an empty optional, so the tests
 * tell a bad slot or file from a bad picture size or zoom.
 */
#include "viewer/core/geometry/PictureDistance.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qv {
namespace {

using V = ViewportOrientation;

// Slot 0 of X x Y x Z voxels, geometry only.
std::unique_ptr<ViewerState> slot(int X, int Y, int Z, float xmm, float ymm, float zmm, float gap,
                                  SliceOrientation acquired) {
    auto s = std::make_unique<ViewerState>();
    VolumeData& v = s->VISUALVOL[0];
    v.XDIM = X;
    v.YDIM = Y;
    v.ZDIM = Z;
    v.XMM = xmm;
    v.YMM = ymm;
    v.ZMM = zmm;
    v.SPACING = gap;
    v.ORIGORIENT = acquired;
    // A zoom of 0 yields no length, so the slot needs a usable zoom before anything can be
    // measured.
    s->VARZOOMVAL[0] = 1;
    return s;
}

TEST(PictureDistance, APlaneOfACoronalAcquisitionCountsItsSlicesWithTheirGap) {
    // 20 slices of 3 mm, 1 mm apart: 80 mm down; 30 mm across, framed square at 80 mm.
    const auto s = slot(40, 30, 20, 1, 1, 3, 1, SliceOrientation::Coronal);
    for (V plane : {V::Sagittal, V::Coronal}) {
        const std::optional<MeasuringFrame> m = measuringFrame(*s, 0, plane, {});
        ASSERT_TRUE(m);
        // Down the plane one pixel stands for slice thickness plus gap, 3 + 1 = 4 mm; without the
        // gap the 20 slices would measure only 60 mm.
        EXPECT_DOUBLE_EQ(m->spacing.down, 4);
        const double perPixel = 80.0 / 768;
        EXPECT_NEAR(*pictureLengthMm(*m, {100, 100}, {100, 400}, 768, 768), 300 * perPixel, 1e-9);
        // Offsets of 300 and 400 pixels make a diagonal of 500, about 52.1 mm, which holds only if
        // both directions share one scale.
        EXPECT_NEAR(*pictureLengthMm(*m, {100, 100}, {400, 500}, 768, 768), 500 * perPixel, 1e-9);
    }
}

TEST(PictureDistance, NothingIsMeasuredWithoutASizeOrAView) {
    struct Case {
        const char* what;
        V plane;
        StoredImageGeometry stored;
        // Left empty where the file geometry itself is the fault; calling an empty std::function
        // would throw, hence the test before the call.
        std::function<void(ViewerState&)> spoil;
    };
    const StoredImageGeometry file{256, 192, 0.8, 0.6};
    const Case cases[] = {
        {"no columns", V::Transversal, {}, [](ViewerState& s) { s.VISUALVOL[0].XDIM = 0; }},
        {"negative slices", V::Sagittal, {}, [](ViewerState& s) { s.VISUALVOL[0].ZDIM = -3; }},
        {"flat voxels", V::Coronal, {}, [](ViewerState& s) { s.VISUALVOL[0].XMM = 0; }},
        {"no file rows", V::AsStored, {256, 0, 0.8, 0.6}, {}},
        {"no file spacing", V::AsStored, {256, 192, 0.8, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh slot for each case keeps one case's damage out of the next.
        const auto s = slot(16, 16, 8, 1, 1, 1, 0, SliceOrientation::Transversal);
        if (c.spoil) c.spoil(*s);
        EXPECT_FALSE(measuringFrame(*s, 0, c.plane, c.stored));
    }
    const auto s = slot(16, 16, 8, 1, 1, 1, 0, SliceOrientation::Transversal);
    EXPECT_FALSE(measuringFrame(*s, 8, V::Transversal, {}));
    const std::optional<MeasuringFrame> stored = measuringFrame(*s, 0, V::AsStored, file);
    ASSERT_TRUE(stored);
    // The frame is valid here; the zero picture width alone prevents a length.
    EXPECT_FALSE(pictureLengthMm(*stored, {1, 1}, {5, 5}, 0, 768));
    // A zero zoom still gives a frame, which is dereferenced directly below, and is refused only
    // when a length is asked for.
    s->VARZOOMVAL[0] = 0;
    EXPECT_FALSE(pictureLengthMm(*measuringFrame(*s, 0, V::AsStored, file), {1, 1}, {5, 5}, 768, 768));
}

}  // namespace
}  // namespace qv
