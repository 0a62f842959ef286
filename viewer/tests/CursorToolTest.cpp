// The cursor tool "U": the slice drag, the shared cursor, the voxel time curve of an Alt+click
// and the capture of views for filming.
#include <gtest/gtest.h>

#include <QFile>
#include <QToolButton>
#include <cmath>
#include <functional>

#include "support/CurvePlotFonts.h"
#include "support/MouseEvents.h"
#include "support/RecordingServices.h"
#include "support/ViewerHarness.h"
#include "viewer/CursorTool.h"
#include "viewer/CurvePlot.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportMouse.h"
#include "viewer/ViewportPanel.h"
#include "viewer/core/geometry/ViewportGeometry.h"

using namespace qv;
using namespace qv::test;

namespace {

struct Cursor : ViewerHarness {
    RecordingGeometry geometry{*state};
    RecordingFilm film;
    Cursor() {
        copyCurvePlotFonts(install.app);
        viewer->mouse().setTool(u'U', std::make_unique<CursorTool>(*viewer, film));
    }
    // Viewport k shows "T" of an X x Y x Z x T slot holding 100 t + z, its slider at position.
    void show(int k, int Z, int T, double position, int side = 64) {
        ClearVoi(fillSlot(*state, k, side, side, Z, [Z](int s, int, int) { return 100 * (s / Z) + s % Z; }, T));
        setOrientation(k, "T");
        panel(k).VimgSld->setMaximum(Z - 1);
        panel(k).VimgSld->setPosition(position);
        viewer->VimgSldChange(k);
        takeRenders();
    }
    void useRecordingGeometry() { viewer->setGeometryServices(&geometry); }
    QWidget* image(int k) { return panel(k).VisualImg; }
    SliceSlider& slider(int k) { return *panel(k).VimgSld; }
    void click(int k, QPoint at, Qt::KeyboardModifiers keys) {
        mousePress(image(k), at, Qt::LeftButton, keys);
        mouseRelease(image(k), at, Qt::LeftButton, keys);
    }
    // What viewport k shows at slider position p.
    QImage shownAt(int k, double p) {
        const double was = slider(k).position();
        slider(k).setPosition(p);
        viewer->VimgSldChange(k);
        QImage shown = picture(k);
        slider(k).setPosition(was);
        viewer->VimgSldChange(k);
        takeRenders();
        return shown;
    }
};

TEST(CursorToolTest, ADragWalksTheSlicesByTheImageHeightAndClampsAtTheEnds) {
    Cursor h;
    h.show(0, 100, 1, 0, 16);
    ASSERT_EQ(h.image(0)->height(), 384);
    const QImage slice49 = h.shownAt(0, 49);
    mousePress(h.image(0), {100, 100}, Qt::LeftButton);
    EXPECT_EQ(h.state->CURPOSY[0], 100);
    mouseMove(h.image(0), {110, 292}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(h.slider(0).position(), 49.5);
    EXPECT_EQ(h.picture(0), slice49);
    // Past the end it stays there, and comes back with the first move back.
    mouseMove(h.image(0), {110, 900}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(h.slider(0).position(), 99);
    mouseMove(h.image(0), {110, 888}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(h.slider(0).position(), 99 - 12 * 99 / 384.0);
    mouseMove(h.image(0), {110, -900}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(h.slider(0).position(), 0);
    mouseMove(h.image(0), {110, -880}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(h.slider(0).position(), 20 * 99 / 384.0);
    // With a key held the drag does nothing; the plain release renders where it stands.
    mouseMove(h.image(0), {110, 0}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(h.slider(0).position(), 20 * 99 / 384.0);
    h.takeRenders();
    mouseRelease(h.image(0), {120, 40}, Qt::LeftButton);
    EXPECT_EQ(h.takeRenders(), std::vector<int>{0});
    EXPECT_EQ(h.state->CURPOSX[0], 120);
    EXPECT_EQ(h.state->CURPOSY[0], 40);

    // A slider with nothing to walk never moves.
    h.show(1, 1, 1, 0, 16);
    mousePress(h.image(1), {100, 100}, Qt::LeftButton);
    mouseMove(h.image(1), {100, 300}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(h.slider(1).position(), 0);
    mouseRelease(h.image(1), {100, 300}, Qt::LeftButton);
}

TEST(CursorToolTest, WithTheSharedCursorOnThePressAndEveryMovePlaceItAndTheSliderStays) {
    Cursor h;
    h.useRecordingGeometry();
    h.show(2, 10, 1, 4, 16);
    h.state->CURSORLOCSTATE = true;
    h.geometry.ABSLOC = Point3D{1.5f, -2, 30};
    mousePress(h.image(2), {100, 100}, Qt::LeftButton);
    h.geometry.ABSLOC = Point3D{4, 5, 6};
    mouseMove(h.image(2), {100, 200}, Qt::LeftButton, Qt::AltModifier);
    mouseRelease(h.image(2), {100, 200}, Qt::LeftButton);
    using C = RecordingGeometry::Cursor;
    EXPECT_EQ(h.geometry.cursors, (std::vector<C>{{2, {1.5f, -2, 30}}, {2, {4, 5, 6}}}));
    EXPECT_EQ(h.geometry.coords, (std::vector<QPoint>{{100, 100}, {100, 200}}));
    EXPECT_EQ(h.state->VFRMPOS, 2);
    EXPECT_DOUBLE_EQ(h.slider(2).position(), 4);
}

TEST(CursorToolTest, AltClickPlotsExactlyTheClickedVoxelsFramesAndNothingForAVoxelOutside) {
    Cursor h;
    h.useRecordingGeometry();
    h.show(0, 10, 5, 3);
    h.geometry.VOLLOC = Point3D{20, 41, 6.4f};
    h.click(0, {100, 100}, Qt::AltModifier);
    EXPECT_EQ(h.state->VISUALVOL[0].VOLVOI[0], (std::vector<float>{6, 106, 206, 306, 406}));
    EXPECT_EQ(h.picture(0).size(), QSize(kCurvePlotSize, kCurvePlotSize));
    EXPECT_EQ(h.state->VFRMPOS, 0);
    // Alt+Shift plots alike.
    h.geometry.VOLLOC = Point3D{0, 63, 9};
    h.click(0, {100, 100}, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(h.state->VISUALVOL[0].VOLVOI[0], (std::vector<float>{9, 109, 209, 309, 409}));

    // A voxel outside, a point the geometry does not place (the last one must not be read
    // again), one frame, or slices as stored: the click cross at most, and no curve.
    struct Case {
        const char* name;
        std::optional<Point3D> VOLLOC;
        int frames;
        const char* orientation;
    };
    const Case cases[] = {
        {"outside", Point3D{64, 3, 3}, 5, "T"},
        {"below the first slice", Point3D{3, 3, -0.6f}, 5, "T"},
        {"not placed", std::nullopt, 5, "T"},
        {"one frame", Point3D{3, 3, 3}, 1, "T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.show(0, 10, c.frames, 3);
        h.state->VISUALVOL[0].VOLLOC = {5, 5, 5};
        h.geometry.VOLLOC = c.VOLLOC;
        h.click(0, {100, 100}, Qt::AltModifier);
        EXPECT_TRUE(h.state->VISUALVOL[0].VOLVOI[0].empty());
        EXPECT_NE(h.picture(0).size(), QSize(kCurvePlotSize, kCurvePlotSize));
    }
    h.show(0, 10, 5, 3);
    h.setOrientation(0, "O");
    h.geometry.VOLLOC = Point3D{3, 3, 3};
    h.click(0, {100, 100}, Qt::AltModifier);
    EXPECT_TRUE(h.state->VISUALVOL[0].VOLVOI[0].empty());

    // A click in the margin beside the picture.
    h.show(0, 10, 5, 3);
    h.image(0)->resize(500, 384);
    h.click(0, {20, 100}, Qt::AltModifier);
    EXPECT_TRUE(h.state->VISUALVOL[0].VOLVOI[0].empty());
}

TEST(CursorToolTest, TheTimeCurveFollowsTheViewsGeometryAndATurnedPannedViewOnlyResetsItsPan) {
    Cursor h;
    h.show(1, 10, 5, 7);
    h.state->VARROTVAL[1] = 30;
    h.click(1, {192, 192}, Qt::AltModifier);
    EXPECT_EQ(h.state->VISUALVOL[1].VOLVOI[0], (std::vector<float>{7, 107, 207, 307, 407}));
    EXPECT_TRUE(h.prompter.warnings.isEmpty());

    h.show(1, 10, 5, 2);
    h.state->VARPANVAL[1] = {10, -4};
    h.click(1, {192, 192}, Qt::AltModifier);
    EXPECT_EQ(h.prompter.warnings.size(), 1);
    EXPECT_EQ(h.state->VARPANVAL[1], VPoint{});
    EXPECT_TRUE(h.state->VISUALVOL[1].VOLVOI[0].empty());
    EXPECT_NE(h.picture(1).size(), QSize(kCurvePlotSize, kCurvePlotSize));
}

// Every voxel of a 16 x 16 x 16 x 2 slot has its own curve. Shown untouched in the 384-pixel
// image, a voxel covers 24 x 24 control pixels on T, C and S; an Alt+click on any of them (each
// quarter, the first and the last pixel each way) plots the curve of that voxel, and so does a
// click on each quarter of a voxel of a zoomed and turned view.
TEST(CursorToolTest, AltClickPlotsTheCurveOfTheVoxelDrawnUnderThePointer) {
    Cursor h;
    // The curve is stored before the plot needs its fonts; without them the test runs faster.
    ASSERT_TRUE(QFile::remove(h.install.app + QLatin1String(kCurveLabelFont)));
    constexpr int N = 16;
    VolumeData& slot =
        fillSlot(*h.state, 0, N, N, N, [](int s, int y, int x) { return 4096 * (s / N) + 256 * (s % N) + 16 * y + x; }, 2);
    const auto curveOf = [](int x, int y, int z) {
        const float v = static_cast<float>(256 * z + 16 * y + x);
        return std::vector<float>{v, v + 4096};
    };
    ASSERT_EQ(h.image(0)->size(), QSize(384, 384));
    struct View {
        const char* orientation;
        double position;  // shows slice trunc(position)
        // The voxel drawn in column c, row r of the plane; z grows upwards on C and S.
        std::function<std::vector<float>(int c, int r)> curve;
    };
    const View views[] = {
        {"T", 5.6, [&](int c, int r) { return curveOf(c, r, 5); }},
        {"C", 9.3, [&](int c, int r) { return curveOf(c, 9, N - 1 - r); }},
        {"S", 3.7, [&](int c, int r) { return curveOf(3, c, N - 1 - r); }},
    };
    const auto altClick = [&](QPoint at) {
        slot.VOLVOI[0].clear();
        h.click(0, at, Qt::AltModifier);
        return slot.VOLVOI[0];
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.orientation);
        h.setOrientation(0, view.orientation);
        h.slider(0).setMaximum(N - 1);
        h.slider(0).setPosition(view.position);
        for (const auto& [c, r] : {std::pair{0, 0}, std::pair{7, 10}, std::pair{15, 15}})
            for (int dy : {0, 5, 18, 23})
                for (int dx : {0, 5, 18, 23}) {
                    SCOPED_TRACE(testing::Message() << "voxel " << c << "," << r << " pixel " << dx << "," << dy);
                    EXPECT_EQ(altClick({24 * c + dx, 24 * r + dy}), view.curve(c, r));
                }
    }

    // Zoomed and turned: the control pixel under each quarter of a voxel, as the view draws it.
    h.state->VARZOOMVAL[0] = 2.5f;
    h.state->VARROTVAL[0] = 30;
    for (const View& view : views) {
        SCOPED_TRACE(view.orientation);
        h.setOrientation(0, view.orientation);
        h.slider(0).setPosition(view.position);
        const PictureFrame frame = viewportFrame(*h.state, 0, *viewportOrientationOf(view.orientation), StoredImageGeometry{});
        for (const auto& [c, r] : {std::pair{6, 8}, std::pair{9, 7}})
            for (double fy : {0.25, 0.75})
                for (double fx : {0.25, 0.75}) {
                    const Point2D picture = picturePointOfPlane(frame, {c + fx, r + fy}, 768, 768);
                    const Point2D control = controlPoint(384, 384, 768, 768, picture);
                    const QPoint at(static_cast<int>(std::floor(control.x)), static_cast<int>(std::floor(control.y)));
                    SCOPED_TRACE(testing::Message() << "voxel " << c << "," << r << " at " << fx << "," << fy);
                    EXPECT_EQ(altClick(at), view.curve(c, r));
                }
    }
}

TEST(CursorToolTest, WithoutItsFontsAnAltClickLeavesTheClickCrossAndNoPlot) {
    Cursor h;
    h.useRecordingGeometry();
    ASSERT_TRUE(QFile::remove(h.install.app + QLatin1String(kCurveLabelFont)));
    h.show(0, 10, 5, 3);
    h.geometry.VOLLOC = Point3D{20, 20, 3};
    h.click(0, {100, 100}, Qt::AltModifier);
    const QImage& shown = h.picture(0);
    ASSERT_EQ(shown.size(), QSize(768, 768));
    // The cross at picture point (200, 200): red at its middle, 6 pixels out on each arm.
    for (QPoint p : {QPoint(200, 200), QPoint(206, 200), QPoint(194, 200), QPoint(200, 206), QPoint(200, 194)})
        EXPECT_EQ(shown.pixelColor(p), QColor(255, 0, 0)) << p.x() << "," << p.y();
    EXPECT_EQ(shown.pixelColor(210, 200), h.shownAt(0, 3).pixelColor(210, 200));
}

TEST(CursorToolTest, CtrlClickHandsTheShownPictureToTheFilmAndCtrlShiftTheFollowingSlicesOnce) {
    Cursor h;
    h.show(3, 21, 1, 10.6, 16);
    std::vector<QImage> slices;
    for (int p = 10; p <= 20; ++p) slices.push_back(h.shownAt(3, p));
    const QImage shown = h.picture(3);
    h.click(3, {100, 100}, Qt::ControlModifier);
    ASSERT_EQ(h.film.pictures.size(), 1u);
    EXPECT_EQ(h.film.pictures[0], shown);
    EXPECT_EQ(h.film.viewports, std::vector<int>{3});
    EXPECT_DOUBLE_EQ(h.slider(3).position(), 10.6);

    h.film.pictures.clear();
    h.click(3, {100, 100}, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(h.film.pictures, slices);
    EXPECT_DOUBLE_EQ(h.slider(3).position(), 10);
    EXPECT_EQ(h.film.messages, 0);

    // On the last slice the run adds nothing to the click's picture.
    h.film.pictures.clear();
    h.slider(3).setPosition(20);
    h.click(3, {100, 100}, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(h.film.pictures, std::vector<QImage>{slices.back()});
    EXPECT_DOUBLE_EQ(h.slider(3).position(), 20);
}

TEST(CursorToolTest, AFullFilmSaysSoOnceStopsTheRunAndAFurtherCtrlClickStartsNothing) {
    Cursor h;
    h.show(3, 21, 1, 5, 16);
    h.film.held = kFilmCapacity - 1;
    h.click(3, {100, 100}, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(h.film.pictures.size(), 1u);
    EXPECT_EQ(h.film.FILMPOS(), kFilmCapacity);
    EXPECT_EQ(h.film.messages, 1);
    EXPECT_DOUBLE_EQ(h.slider(3).position(), 5);

    h.takeRenders();
    mousePress(h.image(3), {100, 100}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(h.viewer->mouse().gesture(), nullptr);
    EXPECT_EQ(h.film.pictures.size(), 1u);
    EXPECT_EQ(h.film.messages, 2);
    mouseRelease(h.image(3), {100, 100}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(h.takeRenders().empty());
}

}  // namespace
