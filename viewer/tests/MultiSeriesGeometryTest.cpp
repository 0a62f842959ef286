// Reference lines, shared cursor, series synchronisation and the point under the mouse in the
// viewer window, offscreen, on synthetic slots and generated DICOM series.
#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/GeometryFixtures.h"
#include "support/ImageFixtures.h"
#include "support/ViewerHarness.h"
#include "viewer/GeometryServices.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "viewer/core/geometry/PatientPlanes.h"
#include "viewer/core/state/PatientCoordinates.h"

namespace qv {
namespace {

bool yellow(QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 90; }

// The rows and columns of a picture that hold yellow pixels.
struct YellowSpan {
    int count = 0, top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
    double sumX = 0, sumY = 0;
};
YellowSpan yellowOf(const QImage& picture) {
    YellowSpan s;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (yellow(picture.pixel(x, y))) {
                ++s.count;
                s.top = std::min(s.top, y);
                s.bottom = std::max(s.bottom, y);
                s.left = std::min(s.left, x);
                s.right = std::max(s.right, x);
                s.sumX += x + 0.5;
                s.sumY += y + 0.5;
            }
    return s;
}

using test::cosinesOf;
using test::kAxial;

struct MultiSeriesGeometryTest : ::testing::Test {
    test::ViewerHarness h;
    ViewerState& state = *h.state;

    MultiSeriesGeometryTest() {
        state.ANOTATESTATE = state.BAKANOTSTATE = 0;  // no yellow labels
    }

    // Slot k: an X x Y x Z volume of 1 mm voxels (z of zmm) with the given cosines, its first
    // voxel at origin, kept as an axial stack of its slices; value(z, y, x) its voxels.
    VolumeData& volume(int k, int X, int Y, int Z, float zmm, const DirectionCosines& c, Point3D origin,
                       const std::function<int(int, int, int)>& value = [](int, int, int) { return 0; }) {
        VolumeData& v = test::fillSlot(state, k, X, Y, Z, value);
        const std::array<float, 3> n = sliceNormal(c);
        test::placeSeries(v, X, Y, Z, 1, 1, zmm, c, origin, {n[0] * zmm, n[1] * zmm, n[2] * zmm},
                          SliceOrientation::Transversal);
        return v;
    }
    void show(int k, const char* letter, double maximum, double position) {
        h.setOrientation(k, letter);
        SliceSlider& slider = *h.panel(k).VimgSld;
        slider.setMaximum(maximum);
        slider.setPosition(position);
        h.viewer->VimgSldChange(k);
    }
    void select(std::initializer_list<int> viewports) {
        for (int k : viewports) h.panel(k).setBevelColour(kBevelBlue);
    }
    double position(int k) { return h.panel(k).VimgSld->position(); }
    void click(const char* button) {
        h.viewer->findChild<QToolButton*>(QLatin1String(button))->click();
    }
};

// One series as "T" in viewport 1 and "S" in viewport 2: each shows the other's plane as a
// yellow line where the geometry puts it; an unselected viewport neither gets nor gives one.
TEST_F(MultiSeriesGeometryTest, ReferenceLinesCrossAtTheOtherPlane) {
    for (int k : {0, 1, 2}) volume(k, 32, 32, 32, 1, kAxial, {-16, -16, -16});
    show(0, "T", 31, 10);
    show(1, "S", 31, 20);
    show(2, "C", 31, 5);
    state.VARZOOMVAL[1] = 2;  // the lines are drawn on unzoomed pictures
    select({0, 1});
    click("VisualRefBtn");
    ASSERT_TRUE(state.REFLINESTATE);
    EXPECT_EQ(state.VARZOOMVAL[1], 1.0f);
    // 32 voxels over 768 pixels: 24 a voxel. Slice 10 in the sagittal picture: z counts upwards,
    // so its centre is 32 − 10.5 voxels down; column 20 in the transversal picture.
    const YellowSpan inSagittal = yellowOf(h.picture(1)), inTransversal = yellowOf(h.picture(0));
    ASSERT_GT(inSagittal.count, 0);
    EXPECT_NEAR(inSagittal.top, 21.5 * 24, 2);
    EXPECT_NEAR(inSagittal.bottom, 21.5 * 24, 2);
    ASSERT_GT(inTransversal.count, 0);
    EXPECT_NEAR(inTransversal.left, 20.5 * 24, 2);
    EXPECT_NEAR(inTransversal.right, 20.5 * 24, 2);
    EXPECT_EQ(yellowOf(h.picture(2)).count, 0);
    EXPECT_NE(state.VISUALVOL[0].SLICELOC[1], (std::array<float, 6>{}));
    EXPECT_EQ(state.VISUALVOL[0].SLICELOC[2], (std::array<float, 6>{}));

    // Moving the transversal plane moves its line.
    h.panel(0).VimgSld->setPosition(12);
    EXPECT_NEAR(yellowOf(h.picture(1)).top, 19.5 * 24, 2);
    EXPECT_TRUE(state.REFLINESTATE);

    click("VisualRefBtn");
    EXPECT_FALSE(state.REFLINESTATE);
    for (int k : {0, 1, 2}) EXPECT_EQ(yellowOf(h.picture(k)).count, 0) << k;
}

// Stored series cross only across stored orientations: two axial ones none, axial and sagittal
// one line each.
TEST_F(MultiSeriesGeometryTest, StoredSeriesGetLinesOnlyAcrossOrientations) {
    QTemporaryDir folder;
    QStringList first;
    auto write = [&](const QString& name, int number, std::array<double, 6> c, auto position) {
        for (int i = 0; i < 6; ++i) {
            test::ImageSpec spec;
            spec.series = name.toStdString();
            spec.seriesNumber = number;
            spec.imageNumber = i + 1;
            spec.sopPrefix = "1.2.826.0.1.3680043.2.1125.9." + std::to_string(number) + ".";
            spec.cosines = c;
            spec.position = position(i);
            spec.width = spec.height = 16;
            const QString path = folder.filePath(name + QStringLiteral("/i%1.dcm").arg(i));
            QDir().mkpath(folder.filePath(name));
            ASSERT_TRUE(test::writeImage(path, spec));
            if (i == 0) first << path;
        }
    };
    write("a", 1, {1, 0, 0, 0, 1, 0}, [](int i) { return std::array<double, 3>{-8, -8, -3.0 + i}; });
    write("b", 2, {1, 0, 0, 0, 1, 0}, [](int i) { return std::array<double, 3>{-8, -8, -2.5 + i}; });
    write("c", 3, {0, 1, 0, 0, 0, -1}, [](int i) { return std::array<double, 3>{-3.0 + i, -8, 8}; });
    h.viewer->openSeries(first);
    ASSERT_EQ(state.VISUALVOL[2].ORIGORIENT, SliceOrientation::Sagittal);
    state.ANOTATESTATE = 0;
    select({0, 1});
    click("VisualRefBtn");
    EXPECT_EQ(yellowOf(h.picture(0)).count, 0);
    EXPECT_EQ(yellowOf(h.picture(1)).count, 0);
    h.panel(1).setBevelColour(kBevelGrey);
    h.panel(2).setBevelColour(kBevelBlue);
    h.viewer->VimgSldChange(0);
    EXPECT_GT(yellowOf(h.picture(0)).count, 0);
    EXPECT_GT(yellowOf(h.picture(2)).count, 0);
    EXPECT_EQ(yellowOf(h.picture(1)).count, 0);
}

// Synchronisation: one step moves one step, the offset holds, an out-of-range target stays,
// switching off zeroes the offsets; stacks stored head to feet and sagittal stacks follow.
TEST_F(MultiSeriesGeometryTest, SynchronisedViewportsFollowTheSourceSlice) {
    volume(0, 16, 16, 40, 2, kAxial, {-8, -8, 0});
    volume(1, 16, 16, 50, 2, kAxial, {-8, -8, -10});
    volume(2, 16, 16, 40, 2, kAxial, {-8, -8, 0});
    show(0, "T", 39, 10);
    show(1, "T", 49, 0);
    show(2, "S", 15, 3);  // another plane: never moves
    select({0, 1, 2});
    click("VisualSyncBtn");
    ASSERT_TRUE(state.SYNCSERSTATE);
    EXPECT_EQ(position(1), 15);
    EXPECT_EQ(position(2), 3);
    h.panel(0).VimgSld->setPosition(11);
    EXPECT_EQ(position(1), 16);
    state.GAPSLICE[0] = 3;
    h.panel(0).VimgSld->setPosition(12);
    EXPECT_EQ(position(1), 20);
    h.panel(0).VimgSld->setPosition(13);
    EXPECT_EQ(position(1), 21);
    state.GAPSLICE[0] = 10;
    h.panel(0).VimgSld->setPosition(39);  // 44 + 10 is beyond 49: left where it is
    EXPECT_EQ(position(1), 21);
    EXPECT_TRUE(state.SYNCSERSTATE);
    click("VisualSyncBtn");
    EXPECT_FALSE(state.SYNCSERSTATE);
    EXPECT_EQ(state.GAPSLICE, (PerViewport<int32_t>{}));
    h.panel(0).VimgSld->setPosition(20);
    EXPECT_EQ(position(1), 21);

    // As stored: a stack from head to feet follows one from feet to head, and back.
    VolumeData& down = volume(3, 16, 16, 30, 2, kAxial, {-8, -8, 100});
    for (int z = 0; z < 30; ++z) down.ORIGLOC[z].Z = 100.0f - 2 * z;
    volume(4, 16, 16, 40, 2, kAxial, {-8, -8, 60});
    for (int k : {0, 1, 2}) h.panel(k).setBevelColour(kBevelGrey);
    show(3, "O", 29, 5);
    show(4, "O", 39, 0);
    select({3, 4});
    click("VisualSyncBtn");
    h.viewer->VimgSldChange(3);
    EXPECT_EQ(position(4), 15);
    h.panel(3).VimgSld->setPosition(6);
    EXPECT_EQ(position(4), 14);
    h.panel(4).VimgSld->setPosition(16);
    EXPECT_EQ(position(3), 4);

    // Sagittal stacks compare along x.
    const DirectionCosines sagittal = cosinesOf({0, 1, 0}, {0, 0, -1});
    for (const auto& [k, files, step, firstX] : {std::tuple{5, 40, 1.5f, -50.0f}, std::tuple{6, 30, 3.0f, -40.0f}}) {
        VolumeData& v = volume(k, 16, 12, files, step, sagittal, {firstX, -8, 25});
        v.ORIGORIENT = SliceOrientation::Sagittal;
        for (int f = 0; f < files; ++f) v.ORIGLOC[f].X = firstX + f * step;  // left to right
    }
    for (int k : {3, 4}) h.panel(k).setBevelColour(kBevelGrey);
    show(5, "O", 39, 20);
    show(6, "O", 29, 0);
    select({5, 6});
    h.viewer->VimgSldChange(5);
    EXPECT_EQ(position(6), 7);  // x = −20: 6.67 slices from −40
    h.panel(5).VimgSld->setPosition(22);
    EXPECT_EQ(position(6), 8);
}

// The shared cursor: a click finds the patient point under the pointer; every selected
// viewport moves to the slice holding it (not the clicked one) and shows a cross there; a 4D
// stored target steps its phases a slice; a singular geometry moves and marks nothing.
TEST_F(MultiSeriesGeometryTest, TheSharedCursorMarksOnePatientPointEverywhere) {
    volume(0, 40, 40, 30, 2, kAxial, {-20, -20, -30});
    const double t = 20 * std::numbers::pi / 180;
    const DirectionCosines tilted = cosinesOf({1, 0, 0}, {0, std::cos(t), std::sin(t)});
    VolumeData& oblique = volume(1, 50, 50, 40, 1.5f, tilted, {-25, -22, -40});
    oblique.XMM = oblique.YMM = 0.8f;
    VolumeData& phases = volume(2, 40, 40, 30, 2, kAxial, {-20, -20, -30});
    phases.TDIM = 10;
    const std::vector<Point3D> slices = phases.ORIGLOC;
    for (int p = 1; p < 10; ++p) phases.ORIGLOC.insert(phases.ORIGLOC.end(), slices.begin(), slices.end());
    VolumeData& flat = volume(3, 40, 40, 30, 2, kAxial, {-20, -20, -30});
    flat.ZMM = 0;
    show(0, "T", 29, 12);
    show(1, "T", 39, 0);
    show(2, "O", 299, 0);
    show(3, "T", 29, 4);
    h.panel(0).VisualImg->resize(384, 384);
    select({0, 1, 2, 3});
    click("VisualCursorBtn");
    ASSERT_TRUE(state.CURSORLOCSTATE);

    // The centre of control pixel (150, 250) of the 384-pixel control is picture point (301, 501),
    // 19.2 pixels a voxel.
    h.viewer->geometry().VolCoord(0, 150, 250);
    const Point3D P = state.VISUALVOL[0].ABSLOC;
    EXPECT_NEAR(state.VISUALVOL[0].VOLLOC.X, 301.0 / 768 * 40, 1e-4);
    EXPECT_NEAR(state.VISUALVOL[0].VOLLOC.Y, 501.0 / 768 * 40, 1e-4);
    EXPECT_NEAR(P.Z, -30 + 12 * 2, 1e-4);
    h.viewer->geometry().showcursoratpos(0, P.X, P.Y, P.Z);
    EXPECT_TRUE(state.CURSORLOCSTATE);
    EXPECT_EQ(position(0), 12);  // the source keeps its slice
    const Point3D inOblique = convCoord(tilted, {-25, -22, -40}, P, 0.8f, 0.8f, 1.5f);
    EXPECT_NEAR(position(1), inOblique.Z, 0.5);
    EXPECT_EQ(position(2), 120);  // slice 12 of ten phases
    EXPECT_EQ(position(3), 4);
    // The crosses sit where the point projects: the source's at the clicked pixel's centre.
    for (int k : {0, 1}) {
        const YellowSpan cross = yellowOf(h.picture(k));
        ASSERT_GT(cross.count, 0) << k;
        const auto expected = planePointOf({&state.VISUALVOL[k], ViewportOrientation::Transversal, position(k)}, P);
        ASSERT_TRUE(expected);
        const double scale = 768.0 / state.VISUALVOL[k].XDIM;
        EXPECT_NEAR(cross.sumX / cross.count, expected->x * scale, 2) << k;
        EXPECT_NEAR(cross.sumY / cross.count, expected->y * scale, 2) << k;
    }
    EXPECT_NEAR(yellowOf(h.picture(0)).sumX / yellowOf(h.picture(0)).count, 301, 2);
    EXPECT_EQ(yellowOf(h.picture(3)).count, 0);

    // The point found in the oblique series lies within a voxel of the clicked one.
    const ViewportPlane target{&oblique, ViewportOrientation::Transversal, position(1)};
    const auto found = patientPosition(target, *planePointOf(target, P));
    ASSERT_TRUE(found);
    EXPECT_LE(std::hypot(found->X - P.X, found->Y - P.Y, found->Z - P.Z), 1.5);

    // Switched off: the next render removes the crosses, and clicks mark nothing.
    click("VisualCursorBtn");
    EXPECT_EQ(yellowOf(h.picture(1)).count, 0);
    h.viewer->geometry().showcursoratpos(0, P.X, P.Y, P.Z);
    EXPECT_EQ(yellowOf(h.picture(1)).count, 0);
}

// The point under the mouse is the voxel drawn there, at any zoom, rotation and pan, in
// controls wider and taller than square: every control pixel showing the bright block maps into
// the block.
TEST_F(MultiSeriesGeometryTest, TheVoxelUnderThePointerIsTheOneDrawnThere) {
    auto inBlock = [](int v) { return v >= 10 && v < 13; };
    volume(0, 24, 20, 16, 1.5f, kAxial, {0, 0, 0},
           [&](int z, int y, int x) { return inBlock(z) && inBlock(y) && inBlock(x) ? 1000 : -1000; });
    state.VISUALVOL[0].CENTERWIDTH = 0;
    state.VISUALVOL[0].WINDOWWIDTH = 100;
    // Labelled pictures are resampled smoothly, so a bright pixel is bright all over (the labels
    // are yellow, without blue).
    state.ANOTATESTATE = 2;
    struct View { const char* letter; double maximum; float zoom, rotation; VPoint pan; QSize control; };
    const View views[] = {
        {"T", 15, 2.5f, 30, {2, -1}, {500, 384}}, {"S", 23, 1, -135, {0, 0}, {384, 500}},
        {"C", 19, 1.5f, 90, {2, -1}, {420, 300}}, {"T", 15, 1, 0, {0, 0}, {300, 420}},
    };
    ViewportImage& image = *h.panel(0).VisualImg;
    for (const View& v : views) {
        state.VARZOOMVAL[0] = v.zoom;
        state.VARROTVAL[0] = v.rotation;
        state.VARPANVAL[0] = v.pan;
        image.resize(v.control);
        show(0, v.letter, v.maximum, 11);
        const QImage& picture = image.picture();
        const QRect shown = image.pictureRect();
        int bright = 0;
        for (int Y = 0; Y < v.control.height(); ++Y)
            for (int X = 0; X < v.control.width(); ++X) {
                const QPoint p(int(std::floor((X + 0.5 - shown.left()) * picture.width() / shown.width())),
                               int(std::floor((Y + 0.5 - shown.top()) * picture.height() / shown.height())));
                if (!picture.valid(p) || qBlue(picture.pixel(p)) < 250) continue;
                ++bright;
                state.VISUALVOL[0].VOLLOC = {-1, -1, -1};
                h.viewer->geometry().VolCoord(0, X, Y);
                const Point3D voxel = state.VISUALVOL[0].VOLLOC;
                EXPECT_TRUE(inBlock(int(std::floor(voxel.X))) && inBlock(int(std::floor(voxel.Y))) &&
                            inBlock(int(std::floor(voxel.Z))))
                    << v.letter << " zoom " << v.zoom << " at " << X << "," << Y << ": " << voxel.X << ","
                    << voxel.Y << "," << voxel.Z;
            }
        EXPECT_GT(bright, 4) << v.letter << " zoom " << v.zoom;
    }
}

// With both switches on, moving any synchronised viewport moves the others to it: the lines'
// refresh does not synchronise from viewport 1 and pull the moved one back.
TEST_F(MultiSeriesGeometryTest, LinesAndSynchronisationTogetherFollowTheMovedViewport) {
    volume(0, 16, 16, 40, 2, kAxial, {-8, -8, 0});
    volume(1, 16, 16, 40, 2, kAxial, {-8, -8, 0});
    volume(2, 16, 16, 40, 2, kAxial, {-8, -8, 0});
    show(0, "T", 39, 10);
    show(1, "T", 39, 10);
    show(2, "S", 15, 8);
    select({0, 1, 2});
    click("VisualSyncBtn");
    click("VisualRefBtn");
    h.panel(1).VimgSld->setPosition(25);
    EXPECT_EQ(position(1), 25);
    EXPECT_EQ(position(0), 25);
    // The sagittal picture shows both planes' lines at slice 25: 40 slices of 2 mm over a square
    // of 16 mm across, margins across; 768 / 40 pixels a slice.
    const YellowSpan sagittal = yellowOf(h.picture(2));
    ASSERT_GT(sagittal.count, 0);
    EXPECT_NEAR(sagittal.top, (40 - 25.5) * 768 / 40.0, 2);
    EXPECT_NEAR(sagittal.bottom, (40 - 25.5) * 768 / 40.0, 2);
    EXPECT_TRUE(state.REFLINESTATE && state.SYNCSERSTATE);
}

}  // namespace
}  // namespace qv
