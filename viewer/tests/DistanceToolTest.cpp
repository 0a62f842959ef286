// The distance tool: lengths in millimetres through the view transform, whatever the zoom,
// rotation, pan, field of view, orientation and display speed; the label's text and place as
// handed to TextToBGRA; the rubber line, stacking with Ctrl, and bad input.
#include <gtest/gtest.h>

#include <QAction>
#include <QToolButton>
#include <cmath>
#include <optional>

#include "support/ImageFixtures.h"
#include "support/LabelPixels.h"
#include "support/MouseEvents.h"
#include "support/ProgramWindows.h"
#include "support/ViewerHarness.h"
#include "viewer/DistanceTool.h"
#include "viewer/SharedMenu.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportMouse.h"
#include "viewer/ViewportPanel.h"
#include "viewer/core/geometry/ViewportGeometry.h"

using namespace qv;
using namespace qv::test;

namespace {

struct Label {
    QString value, first, second;
    int x = 0, y = 0;
};

struct Distance : ViewerHarness {
    std::vector<Label> labels;

    Distance() {
        viewer->mouse().setTool(u'D', std::make_unique<DistanceTool>(
                                          *viewer, *renderer,
                                          [this](QImage& picture, const QString& value, const QString& first,
                                                 const QString& second, int x, int y) {
                                              labels.push_back({value, first, second, x, y});
                                              TextToBGRA(picture, value, first, second, x, y);
                                          }));
        for (int k = 0; k < kViewports; ++k) {
            setTool(k, 'D');
            // A control of the design's size: two picture pixels per control pixel at 768.
            panel(k).VisualImg->resize(384, 384);
        }
    }
    // Viewport k shows slice `slice` of plane `letter` of an X x Y x Z slot of the voxel sizes.
    void showPlane(int k, const char* letter, int X, int Y, int Z, float xmm, float ymm, float zmm, int slice = 1) {
        VolumeData& v = fillSlot(*state, k, X, Y, Z, [](int s, int y, int x) { return (s * 7 + y + x) % 200; });
        v.XMM = xmm;
        v.YMM = ymm;
        v.ZMM = zmm;
        setOrientation(k, letter);
        panel(k).VimgSld->setMaximum(letter[0] == 'T' ? Z - 1 : letter[0] == 'S' ? X - 1 : Y - 1);
        panel(k).VimgSld->setPosition(slice);
        viewer->VimgSldChange(k);
    }
    // A square 512 x 512 plane of 0.5 mm voxels, as in the worked example.
    void showWorkedExample(int k) { showPlane(k, "T", 512, 512, 3, 0.5f, 0.5f, 0.5f); }
    void showStored(int k, const QString& file) {
        state->VFRMFILESLST[k] = {file.toStdString()};
        setOrientation(k, "O");
        panel(k).VimgSld->setMaximum(0);
        panel(k).VimgSld->setPosition(0);
        viewer->VimgSldChange(k);
    }
    QWidget* image(int k) { return panel(k).VisualImg; }
    // A drag in control pixels; the label it wrote, if any.
    std::optional<Label> drag(int k, QPoint from, QPoint to, Qt::KeyboardModifiers keys = {}) {
        const size_t before = labels.size();
        mousePress(image(k), from, Qt::LeftButton, keys);
        mouseMove(image(k), to, Qt::LeftButton, keys);
        mouseRelease(image(k), to, Qt::LeftButton, keys);
        if (labels.size() == before) return std::nullopt;
        EXPECT_EQ(labels.size(), before + 1);
        return labels.back();
    }
    double length(int k, QPoint from, QPoint to, Qt::KeyboardModifiers keys = {}) {
        const std::optional<Label> label = drag(k, from, to, keys);
        return label ? label->value.toDouble() : -1;
    }
    // Millimetres per picture pixel of the field of view `fovMm` across a 768-pixel picture.
    static double perPixel(double fovMm) { return fovMm / 768; }
};

TEST(DistanceToolTest, TheWorkedExampleAndItsViewsGiveTheLengthOnThePlane) {
    struct Case {
        float zoom, rotation;
        VPoint pan;
        const char* expected;
    };
    const Case cases[] = {
        {1, 0, {0, 0}, "33.333"},  {2, 0, {0, 0}, "16.667"},  {0.5f, 0, {0, 0}, "66.667"},
        {1, 30, {0, 0}, "33.333"}, {1, 0, {12, -7}, "33.333"}, {1, 30, {12, -7}, "33.333"},
    };
    Distance h;
    h.showWorkedExample(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << " " << c.rotation << " " << c.pan.X);
        h.state->VARZOOMVAL[0] = c.zoom;
        h.state->VARROTVAL[0] = c.rotation;
        h.state->VARPANVAL[0] = c.pan;
        const std::optional<Label> label = h.drag(0, {100, 100}, {150, 100});
        ASSERT_TRUE(label);
        EXPECT_EQ(label->value, QLatin1String(c.expected));
        EXPECT_EQ(label->first, QLatin1String("d= "));
        EXPECT_EQ(label->second, QLatin1String(" mm"));
        // Beside the release point: (150, 100) in the control is (300, 200) in the picture.
        EXPECT_EQ(label->x, 300);
        EXPECT_EQ(label->y, 200);
        EXPECT_EQ(h.state->LOCPOINT[0], (VPoint{200, 200}));
        EXPECT_GT(redPixels(h.picture(0), QRect(190, 180, 200, 100)), 50);
    }
}

TEST(DistanceToolTest, FastDisplayMeasuresAlikeAndPutsTheLabelAtTheReleasePoint) {
    Distance h;
    h.state->DSPFASTSTATE = true;
    h.state->HRFASTDISPSTATE = false;
    h.showWorkedExample(2);
    ASSERT_EQ(h.picture(2).width(), 384);
    const std::optional<Label> label = h.drag(2, {100, 100}, {150, 100});
    ASSERT_TRUE(label);
    EXPECT_EQ(label->value, QLatin1String("33.333"));
    // (150, 100) of a 384-pixel picture on the 768-pixel label canvas.
    EXPECT_EQ(label->x, 300);
    EXPECT_EQ(label->y, 200);
}

TEST(DistanceToolTest, ASagittalPlaneWithANonSquareFieldOfViewScalesEachAxisByItsOwnVoxels) {
    // 0.5 x 0.5 x 2 mm: the sagittal plane is 64 x 0.5 = 32 mm across and 24 x 2 = 48 mm down,
    // framed square at 48 mm.
    Distance h;
    h.showPlane(1, "S", 40, 64, 24, 0.5f, 0.5f, 2.0f, 20);
    const VolumeData& v = h.state->VISUALVOL[1];
    const double fov = std::max(v.YDIM * v.YMM, v.ZDIM * v.ZMM);
    const double mmPerPixel = Distance::perPixel(fov), tolerance = mmPerPixel / 2;
    // Control pixels are two picture pixels.
    EXPECT_NEAR(h.length(1, {100, 100}, {200, 100}), 200 * mmPerPixel, tolerance);
    EXPECT_NEAR(h.length(1, {100, 100}, {100, 250}), 300 * mmPerPixel, tolerance);
    EXPECT_NEAR(h.length(1, {120, 80}, {180, 160}), std::hypot(120, 160) * mmPerPixel, tolerance);
    // Zoomed and panned, the same line on screen spans less of the plane.
    h.state->VARZOOMVAL[1] = 1.5f;
    h.state->VARPANVAL[1] = {5, 9};
    EXPECT_NEAR(h.length(1, {100, 100}, {200, 100}), 200 * mmPerPixel / 1.5, tolerance);
    EXPECT_NEAR(h.length(1, {100, 100}, {100, 250}), 300 * mmPerPixel / 1.5, tolerance);
}

TEST(DistanceToolTest, TheStoredViewUsesItsOwnFilesColumnAndRowSpacing) {
    Distance h;
    ImageSpec spec;
    spec.width = 256;
    spec.height = 192;
    spec.spacing = {0.8, 0.6};
    const QString own = h.install.home + QStringLiteral("own.dcm");
    ASSERT_TRUE(writeImage(own, spec));
    ImageSpec otherSpec;
    otherSpec.width = otherSpec.height = 64;
    otherSpec.spacing = {3, 5};
    otherSpec.imageNumber = 2;
    const QString other = h.install.home + QStringLiteral("other.dcm");
    ASSERT_TRUE(writeImage(other, otherSpec));

    h.showStored(4, own);
    ASSERT_EQ(h.picture(4).width(), 768);
    // The 256 columns span the 768-pixel picture: 3 picture pixels a column. The 192 rows of
    // 0.6 mm sit on a canvas square in millimetres (204.8 mm): 192 rows and a margin of
    // trunc(89.6 / 0.6) = 149, so 341 rows span the picture's height.
    const double across = 200.0 / 3 * 0.8, down = 200.0 * 341 / 768 * 0.6;
    auto check = [&](Qt::KeyboardModifiers keys) {
        EXPECT_EQ(h.drag(4, {100, 100}, {200, 100}, keys)->value, QString::number(across, 'f', 3));
        EXPECT_EQ(h.drag(4, {100, 100}, {100, 200}, keys)->value, QString::number(down, 'f', 3));
    };
    check({});
    // Another viewport and the preview read other files; a Ctrl press renders nothing anew.
    h.showStored(5, other);
    QImage preview;
    ASSERT_EQ(qv::dcmfiletobgra(other.toStdString(), preview, AsStoredViewport{}, h.shared, QV_APP_DIR), "");
    check(Qt::ControlModifier);
}

TEST(DistanceToolTest, AClickMeasuresAtMostHalfAPixelAndCtrlStacksOnEarlierMarks) {
    Distance h;
    h.showWorkedExample(3);
    const double halfPixel = 0.5 * 512 * 0.5 / 768;
    mousePress(h.image(3), {77, 91}, Qt::LeftButton);
    mouseRelease(h.image(3), {77, 91}, Qt::LeftButton);
    ASSERT_EQ(h.labels.size(), 1u);
    EXPECT_LE(h.labels.back().value.toDouble(), halfPixel);

    const QRect top(0, 150, 768, 150), bottom(0, 500, 768, 150);
    h.drag(3, {100, 100}, {200, 100});
    const QImage first = h.picture(3);
    ASSERT_GT(redPixels(first, top), 50);
    // With Ctrl the press takes the picture as it is; the new line and label come on top.
    mousePress(h.image(3), {100, 300}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(h.picture(3), first);
    mouseMove(h.image(3), {200, 300}, Qt::LeftButton, Qt::ControlModifier);
    mouseRelease(h.image(3), {200, 300}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(h.picture(3).copy(top), first.copy(top));
    EXPECT_GT(redPixels(h.picture(3), bottom), 50);
    // A plain press renders afresh: the marks are gone.
    mousePress(h.image(3), {100, 300}, Qt::LeftButton);
    EXPECT_EQ(redPixels(h.picture(3), top) + redPixels(h.picture(3), bottom), 0);
    mouseRelease(h.image(3), {100, 300}, Qt::LeftButton);
}

TEST(DistanceToolTest, UnmeasurableViewsAndMovesWithoutTheButtonWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(ViewerState&)> spoil;
    };
    const Case cases[] = {
        {"no rows", [](ViewerState& s) { s.VISUALVOL[6].YDIM = 0; }},
        {"no slices", [](ViewerState& s) { s.VISUALVOL[6].ZDIM = 0; }},
        {"flat voxels", [](ViewerState& s) { s.VISUALVOL[6].YMM = 0; }},
        {"zoom 0", [](ViewerState& s) { s.VARZOOMVAL[6] = 0; }},
    };
    Distance h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.showWorkedExample(6);
        c.spoil(*h.state);
        // With Ctrl nothing is rendered from the spoilt slot: the picture stays.
        EXPECT_FALSE(h.drag(6, {100, 100}, {150, 120}, Qt::ControlModifier));
    }
    h.showWorkedExample(6);
    const QImage shown = h.picture(6);
    mousePress(h.image(6), {100, 100}, Qt::LeftButton);
    mouseMove(h.image(6), {150, 100}, Qt::NoButton);
    mouseMove(h.image(6), {170, 100}, Qt::LeftButton);
    mouseRelease(h.image(6), {170, 100}, Qt::LeftButton);
    EXPECT_TRUE(h.labels.empty());
    EXPECT_EQ(h.picture(6), shown);
}

TEST(DistanceToolTest, EveryViewportMeasuresAndDrawsAlike) {
    Distance h;
    std::optional<QImage> firstPicture;
    for (int k = 0; k < kViewports; ++k) {
        SCOPED_TRACE(k);
        h.showPlane(k, "C", 48, 32, 20, 0.7f, 0.7f, 1.5f, 10);
        const std::optional<Label> label = h.drag(k, {90, 110}, {210, 170});
        ASSERT_TRUE(label);
        EXPECT_EQ(label->value, h.labels.front().value);
        EXPECT_EQ(label->x, 420);
        EXPECT_EQ(label->y, 340);
        if (!firstPicture) firstPicture = h.picture(k);
        EXPECT_EQ(h.picture(k), *firstPicture);
        for (int j = 0; j < k; ++j) EXPECT_EQ(h.picture(j), *firstPicture) << j;
    }
}

struct ProgramDistance : ProgramWindowsTest {};

TEST_F(ProgramDistance, TheProgramsViewerMeasuresWithTheDistanceTool) {
    VolumeData& v = fillSlot(state(), 0, 64, 64, 4, [](int, int y, int x) { return x + y; });
    v.XMM = v.YMM = 0.25f;
    ViewportPanel& p = viewer().viewport(0);
    state().setOrientation(0, ViewportOrientation::Transversal);
    p.VimgSld->setMaximum(3);
    p.VimgSld->setPosition(1);
    viewer().funcMenu()->setPopupComponent(p.VPFuncBtn);
    viewer().findChild<QAction*>(QStringLiteral("DistFuncMn"))->trigger();
    ASSERT_EQ(p.VPFuncBtn->text(), QStringLiteral("D"));
    p.VisualImg->resize(384, 384);
    mousePress(p.VisualImg, {100, 100}, Qt::LeftButton);
    mouseMove(p.VisualImg, {200, 100}, Qt::LeftButton);
    mouseRelease(p.VisualImg, {200, 100}, Qt::LeftButton);
    EXPECT_GT(redPixels(p.VisualImg->picture(), QRect(190, 180, 300, 100)), 50);
}

}  // namespace
