// The contour tools on the viewer window: a contour traced with the mouse measures the region
// it encloses ("V") or strips the series inside or outside it ("i", "e", "I", "E"), with a
// stand-in for the GPU views that records the rebuilds.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QToolButton>

#include <cmath>
#include <memory>
#include <string>

#include "support/CurvePlotFonts.h"
#include "support/LabelPixels.h"
#include "support/MouseEvents.h"
#include "support/RecordingGpuViews.h"
#include "support/ViewerHarness.h"
#include "viewer/ContourTool.h"
#include "viewer/CurvePlot.h"
#include "viewer/SharedMenu.h"
#include "viewer/SliceSlider.h"
#include "viewer/SliderFrm.h"
#include "viewer/StrippingMenu.h"
#include "viewer/StrippingViewerLink.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "viewer/core/geometry/ViewportGeometry.h"

using namespace qv;
using namespace qv::test;

namespace {

using V = ViewportOrientation;

// A box of plane cells, inclusive.
struct Box {
    int c0, c1, r0, r1;
};

struct Contours : ViewerHarness {
    RecordingGpuViews gpuViews;
    VisualFrmStrippingLink link{*viewer};
    SliderFrm window{*state, link};
    std::unique_ptr<StrippingMenu> menu;
    ContourTool* measuring = nullptr;

    Contours() {
        viewer->setGpuViews(&gpuViews);
        menu = std::make_unique<StrippingMenu>(*viewer->funcMenu(), viewer->functionButtons(), *state, link, window);
        installContourTools(*viewer, *renderer);
        auto tool = std::make_unique<ContourTool>(*viewer, *renderer);
        measuring = tool.get();
        viewer->mouse().setTool(u'V', std::move(tool));
    }
    // Slot k: 128 x 128 x 40 voxels of 1 x 1 x 2 mm in 3 frames, none 0, with its backup.
    VolumeData& load(int k) {
        VolumeData& v = fillSlot(
            *state, k, 128, 128, 40, [](int s, int y, int x) { return 1 + (x * 3 + y * 5 + s * 11) % 700; }, 3);
        v.ZMM = 2;
        v.BCKDATA = v.DATA.deepCopy();
        return v;
    }
    // Viewport k shows plane `orientation` at `slice`, its image 768 pixels square so that a
    // control pixel is a picture pixel.
    void show(int k, const char* orientation, int slice, float zoom = 1, VPoint pan = {}) {
        setOrientation(k, orientation);
        const VolumeData& v = state->VISUALVOL[k];
        const int slices = *orientation == 'T' ? v.ZDIM : *orientation == 'S' ? v.XDIM : v.YDIM;
        panel(k).VisualImg->resize(768, 768);
        panel(k).VimgSld->setMaximum(std::max(slices - 1, 0));
        panel(k).VimgSld->setPosition(slice);
        state->VARZOOMVAL[k] = zoom;
        state->VARPANVAL[k] = pan;
        viewer->VimgSldChange(k);
    }
    // The control pixel over a plane point of viewport k, by the forward mapping.
    QPoint screenPoint(int k, Point2D plane) {
        const ViewportOrientation orientation = state->viewports[k].orientation;
        const AsStoredSliceState& file = renderer->viewportSlice(k);
        const PictureFrame frame = viewportFrame(*state, k, orientation, storedImageGeometry(file));
        const QImage& p = picture(k);
        const Point2D at = picturePointOfPlane(frame, plane, p.width(), p.height());
        QWidget* image = panel(k).VisualImg;
        const Point2D c = controlPoint(image->width(), image->height(), p.width(), p.height(), at);
        return {static_cast<int>(std::floor(c.x)), static_cast<int>(std::floor(c.y))};
    }
    // The left button dragged around the box's border with letter `letter`, a move every half
    // voxel, released where it started.
    void trace(int k, const char* letter, Box b, Qt::KeyboardModifiers keys = {}) {
        setTool(k, letter[0]);
        const Point2D corners[] = {{double(b.c0), double(b.r0)}, {b.c1 + 1.0, double(b.r0)},
                                   {b.c1 + 1.0, b.r1 + 1.0}, {double(b.c0), b.r1 + 1.0}};
        QWidget* image = panel(k).VisualImg;
        const QPoint start = screenPoint(k, corners[0]);
        mousePress(image, start, Qt::LeftButton, keys);
        for (int i = 0; i < 4; ++i) {
            const Point2D a = corners[i], z = corners[(i + 1) % 4];
            const int steps = static_cast<int>(2 * (std::abs(z.x - a.x) + std::abs(z.y - a.y)));
            for (int s = 1; s <= steps; ++s) {
                const double f = double(s) / steps;
                mouseMove(image, screenPoint(k, {a.x + f * (z.x - a.x), a.y + f * (z.y - a.y)}), Qt::LeftButton, keys);
            }
        }
        mouseRelease(image, start, Qt::LeftButton, keys);
    }
    void undo(int k) {
        viewer->funcMenu()->setPopupComponent(panel(k).VPFuncBtn);
        viewer->findChild<QAction*>(QStringLiteral("UndoStripMn"))->trigger();
    }
};

// Where a voxel lies for a view: its plane cell and its plane along the view.
struct ViewPlace {
    int c, r, s;
};
ViewPlace placeOf(V plane, const VolumeData& v, int x, int y, int z) {
    if (plane == V::Sagittal) return {y, v.ZDIM - 1 - z, x};
    if (plane == V::Coronal) return {x, v.ZDIM - 1 - z, y};
    return {x, y, z};
}

// Checks a stripping of the box on `plane` at `slice` in every frame: the box without its
// border ring zeroed (inside) or kept (outside), everything beyond the ring the other way,
// the ring either way; with onlyShown, every other plane kept. The first fault is returned.
std::string strippingFault(const VolumeData& v, V plane, int slice, Box b, bool inside, bool onlyShown) {
    for (int t = 0; t < v.TDIM; ++t)
        for (int z = 0; z < v.ZDIM; ++z)
            for (int y = 0; y < v.YDIM; ++y)
                for (int x = 0; x < v.XDIM; ++x) {
                    const ViewPlace p = placeOf(plane, v, x, y, z);
                    const bool core = p.c > b.c0 && p.c < b.c1 && p.r > b.r0 && p.r < b.r1;
                    const bool beyond = p.c < b.c0 - 1 || p.c > b.c1 + 1 || p.r < b.r0 - 1 || p.r > b.r1 + 1;
                    const int16_t now = v.DATA(t * v.ZDIM + z, y, x), was = v.BCKDATA(t * v.ZDIM + z, y, x);
                    bool zero = false;
                    if (onlyShown && p.s != slice) zero = false;
                    else if (core) zero = inside;
                    else if (beyond) zero = !inside;
                    else if (now == 0 || now == was) continue;  // the border ring
                    if (now != (zero ? 0 : was))
                        return "t " + std::to_string(t) + " x " + std::to_string(x) + " y " + std::to_string(y) +
                               " z " + std::to_string(z) + " holds " + std::to_string(now);
                }
    return {};
}

TEST(ContourToolTest, ATracedBlockIsMeasuredAndStrippedOnItsPlaneAtEveryZoomAndPan) {
    Contours h;
    VolumeData& v = h.load(0);
    const Box block{40, 79, 30, 69};
    for (float zoom : {0.5f, 1.0f, 2.0f})
        for (VPoint pan : {VPoint{0, 0}, VPoint{9, -6}}) {
            SCOPED_TRACE("zoom " + std::to_string(zoom) + " pan " + std::to_string(pan.X));
            h.show(0, "T", 20, zoom, pan);
            h.trace(0, "V", block);
            const VoiLabel label = h.measuring->lastLabel();
            EXPECT_EQ(h.panel(0).VPFuncBtn->text(), "V");
            EXPECT_EQ(h.picture(0).size(), QSize(768, 768));  // the label's picture stays
            h.trace(0, "i", block);
            EXPECT_EQ(strippingFault(v, V::Transversal, 20, block, true, true), "");
            EXPECT_EQ(h.panel(0).VPFuncBtn->text(), "i");
            // The label measured exactly the voxels that the same contour strips: their first
            // frame's values, none of them 0 here.
            std::vector<float> stripped;
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x)
                    if (v.DATA(20, y, x) == 0) stripped.push_back(v.BCKDATA(20, y, x));
            const VoiLabel reference = voiLabel(voiStatistics(stripped), 1, 1, 2);
            EXPECT_EQ(label.volume, reference.volume);
            EXPECT_EQ(label.statistics, reference.statistics);
            EXPECT_EQ(label.volume, "voi: " + oneDecimal(stripped.size() * 2.0L) + " mm3");
            h.undo(0);
            ASSERT_TRUE(std::equal(v.DATA.data(), v.DATA.data() + v.DATA.size(), v.BCKDATA.data()));
        }
}

// In fast display the picture is smaller than its view, and the label, written on the
// measurement canvas, still goes beside the release point.
TEST(ContourToolTest, FastDisplayPutsTheLabelBesideTheReleasePoint) {
    Contours h;
    h.load(0);
    h.state->DSPFASTSTATE = true;
    h.state->HRFASTDISPSTATE = false;
    h.show(0, "T", 20);
    ASSERT_EQ(h.picture(0).width(), 384);
    const QPoint release = h.screenPoint(0, {40, 30});
    h.trace(0, "V", {40, 79, 30, 69});
    // The view is 768 pixels, as is the canvas: the release point is the same pixel on both.
    ASSERT_EQ(h.picture(0).size(), QSize(768, 768));
    EXPECT_GT(redPixels(h.picture(0), QRect(release + QPoint(3, 3), QSize(150, 60))), 50);
    EXPECT_EQ(redPixels(h.picture(0), QRect(release / 2, QSize(110, 60))), 0) << "not at the picture's own pixel";
}

TEST(ContourToolTest, StrippingLettersOnEachPlane) {
    struct Case {
        const char* orientation;
        int slice;
        const char* letter;
        Box box;
        float zoom;
        const char* letterAfter;
        bool edgesInside = false;  // column 0 and row 0 lie inside the contour
    };
    const Case cases[] = {
        {"T", 20, "I", {40, 79, 30, 69}, 0.5f, "U"},  // every plane and frame, nothing inside survives
        {"T", 20, "e", {0, 60, 0, 50}, 1, "e", true},  // row 0 and column 0 inside too, here kept
        {"T", 20, "e", {5, 60, 5, 50}, 1, "e"},       // and outside zeroed
        {"S", 64, "E", {20, 100, 0, 12}, 1, "U"},     // the top slices, swept along x
        {"C", 25, "i", {30, 90, 10, 30}, 2, "i"},     // row y = 25 of each slice only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.orientation) + " " + c.letter);
        Contours h;
        VolumeData& v = h.load(3);
        h.show(3, c.orientation, c.slice, c.zoom);
        h.trace(3, c.letter, c.box);
        const auto plane = *viewportOrientationOf(c.orientation);
        const bool inside = *c.letter == 'i' || *c.letter == 'I';
        const bool onlyShown = *c.letter == 'i' || *c.letter == 'e';
        EXPECT_EQ(strippingFault(v, plane, c.slice, c.box, inside, onlyShown), "");
        EXPECT_EQ(h.panel(3).VPFuncBtn->text(), c.letterAfter);
        if (c.edgesInside) {
            EXPECT_EQ(v.DATA(20, 25, 0), v.BCKDATA(20, 25, 0));
            EXPECT_EQ(v.DATA(20, 0, 30), v.BCKDATA(20, 0, 30));
            EXPECT_EQ(v.DATA(20, 0, 0), v.BCKDATA(20, 0, 0));
        }
        EXPECT_EQ(h.gpuViews.rebuilt(), std::vector<int>{3});  // the 3D copy follows the voxels
        // The backup is untouched: "Undo Stripping" gives back every byte.
        h.undo(3);
        EXPECT_TRUE(std::equal(v.DATA.data(), v.DATA.data() + v.DATA.size(), v.BCKDATA.data()));
        EXPECT_FALSE(v.DATA.sharesWith(v.BCKDATA));
    }
}

TEST(ContourToolTest, ContoursOutsideThePictureAlonePointsAndStoredImages) {
    Contours h;
    VolumeData& v = h.load(1);
    h.show(1, "T", 20);
    // Wholly outside the picture: zeros.
    h.setTool(1, 'V');
    QWidget* image = h.panel(1).VisualImg;
    mousePress(image, {-40, -40}, Qt::LeftButton);
    for (QPoint p : {QPoint{-10, -40}, QPoint{-10, -10}, QPoint{-40, -10}}) mouseMove(image, p, Qt::LeftButton);
    mouseRelease(image, {-40, -10}, Qt::LeftButton);
    EXPECT_EQ(h.measuring->lastLabel().volume, "voi: 0.0 mm3");
    EXPECT_EQ(h.measuring->lastLabel().statistics, "0.0/0.0/0.0/0.0");
    // A press and release without a move: the voxel under it.
    const QPoint dot = h.screenPoint(1, {70.5, 33.5});
    mousePress(image, dot, Qt::LeftButton);
    mouseRelease(image, dot, Qt::LeftButton);
    const std::string value = oneDecimal(v.DATA(20, 33, 70));
    EXPECT_EQ(h.measuring->lastLabel().volume, "voi: 2.0 mm3");
    EXPECT_EQ(h.measuring->lastLabel().statistics, value + "/" + value + "/" + value + "/0.0");
    // Past the picture's edges: what lies inside, the whole plane here.
    h.trace(1, "V", {-20, 140, -20, 140});
    std::vector<float> plane;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) plane.push_back(v.DATA(20, y, x));
    EXPECT_EQ(h.measuring->lastLabel().statistics, voiLabel(voiStatistics(plane), 1, 1, 2).statistics);
    EXPECT_EQ(h.measuring->lastLabel().volume, "voi: 32768.0 mm3");

    // A stored image: its own pixels on its own grid; "E" changes no voxel and returns to "U".
    const QStringList files = writeSeries(h.install.home + QStringLiteral("series"), 2, 24, 16);
    ASSERT_EQ(files.size(), 2);
    for (const QString& f : files) h.state->VFRMFILESLST[1].push_back(f.toStdString());
    h.setOrientation(1, "O");
    h.panel(1).VimgSld->setMaximum(1);
    h.panel(1).VimgSld->setPosition(1);
    h.viewer->VimgSldChange(1);
    const AsStoredSliceState& file = h.renderer->viewportSlice(1);
    ASSERT_EQ(file.VOXDIMX, 24);
    h.panel(1).VisualImg->resize(768, 768);
    h.trace(1, "V", {-5, 30, -5, 30});
    std::vector<float> pixels(file.DCMIMGBUFFER.begin(), file.DCMIMGBUFFER.end());
    EXPECT_EQ(h.measuring->lastLabel().statistics, voiLabel(voiStatistics(pixels), 1, 1, 2).statistics);
    h.gpuViews.calls.clear();
    h.trace(1, "E", {-5, 30, -5, 30});
    EXPECT_EQ(h.panel(1).VPFuncBtn->text(), "U");
    EXPECT_TRUE(std::equal(v.DATA.data(), v.DATA.data() + v.DATA.size(), v.BCKDATA.data()));
    EXPECT_TRUE(h.gpuViews.rebuilt().empty());
}

TEST(ContourToolTest, EveryViewportGivesTheSameMaskStatisticsAndStripping) {
    Contours h;
    const Box box{20, 70, 50, 90};
    std::vector<int16_t> first;
    std::string label;
    for (int k = 0; k < kViewports; ++k) {
        SCOPED_TRACE(k);
        VolumeData& v = h.load(k);
        h.show(k, "C", 60, 2, {4, -3});
        h.trace(k, "V", box);
        if (k == 0) label = h.measuring->lastLabel().statistics + h.measuring->lastLabel().volume;
        EXPECT_EQ(h.measuring->lastLabel().statistics + h.measuring->lastLabel().volume, label);
        h.trace(k, "I", box);
        const std::vector<int16_t> voxels(v.DATA.data(), v.DATA.data() + v.DATA.size());
        if (k == 0) first = voxels;
        EXPECT_TRUE(voxels == first);
        EXPECT_EQ(h.panel(k).VPFuncBtn->text(), "U");
    }
}

TEST(ContourToolTest, AltPlotsTheRegionTimeCurveWithTheViewportsEarlierOnes) {
    Contours h;
    copyCurvePlotFonts(h.install.app);
    VolumeData& v = h.load(2);
    // Plane 20 holds 10·t + 5 in frame t.
    for (int t = 0; t < 3; ++t)
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) v.DATA(t * 40 + 20, y, x) = static_cast<int16_t>(10 * t + 5);
    h.show(2, "T", 20);
    const Box block{40, 79, 30, 69};
    const int stored[] = {1, 2, 3, 0, 1};  // the fourth is drawn with three before it, the fifth alone
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        h.trace(2, "V", block, Qt::AltModifier);
        EXPECT_EQ(v.VOLVOICNT, stored[i]);
        EXPECT_EQ(h.picture(2).size(), QSize(kCurvePlotSize, kCurvePlotSize));
        EXPECT_EQ(h.measuring->lastLabel().statistics.substr(0, 8), "5.0/5.0/");
    }
    EXPECT_EQ(v.VOLVOI[0], (std::vector<float>{5, 15, 25}));
    EXPECT_FALSE(v.VOIDATA[0].empty());

    // One frame, or a stored image: the label alone.
    VolumeData& single = fillSlot(*h.state, 5, 64, 64, 10, [](int, int, int) { return 9; }, 1);
    single.BCKDATA = single.DATA.deepCopy();
    h.show(5, "S", 30);
    h.trace(5, "V", {10, 40, 2, 8}, Qt::AltModifier);
    EXPECT_EQ(h.picture(5).size(), QSize(768, 768));
    EXPECT_TRUE(single.VOLVOI[0].empty());
    EXPECT_EQ(h.measuring->lastLabel().statistics, "9.0/9.0/9.0/0.0");

    // A plot that cannot be drawn keeps the label and ends the release.
    ASSERT_TRUE(QFile::remove(h.install.app + QLatin1String(kCurveTitleStandInFont)));
    h.trace(2, "V", block, Qt::AltModifier);
    EXPECT_EQ(h.picture(2).size(), QSize(768, 768));
    EXPECT_EQ(h.viewer->mouse().gesture(), nullptr);
}

}  // namespace
