// The zoom glass: twice the picture around the pointer, centred on it, half the picture's size,
// black beyond the picture's edges; the press-time picture given back exactly on release.
#include <gtest/gtest.h>

#include <QToolButton>
#include <cstdlib>

#include "support/MouseEvents.h"
#include "support/ViewerHarness.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportMouse.h"
#include "viewer/ViewportPanel.h"
#include "viewer/ZoomGlass.h"

using namespace qv;
using namespace qv::test;

namespace {

// Red grows a grey level every three pixels across, green every three down.
QImage gradient(int side) {
    QImage picture(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) picture.setPixel(x, y, qRgb(x / 3, y / 3, 128));
    return picture;
}

// Neighbours differ everywhere, so the glass changes every pixel it covers.
QImage noise(int side) {
    QImage picture(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) picture.setPixel(x, y, qRgb((x * 37 + y * 91) % 256, (x * y) % 256, 60));
    return picture;
}

QRect changedRect(const QImage& before, const QImage& after) {
    QRect r;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) r |= QRect(x, y, 1, 1);
    return r;
}

struct Glass : ViewerHarness {
    Glass() {
        viewer->mouse().setTool(u'G', std::make_unique<ZoomGlass>(*viewer));
        for (int k = 0; k < kViewports; ++k) {
            setTool(k, 'G');
            panel(k).VisualImg->resize(384, 384);
        }
    }
    // Viewport k shows `picture` as its last rendering (it has no series, so a press renders
    // nothing over it).
    void show(int k, const QImage& picture) { panel(k).VisualImg->setPicture(picture); }
    QWidget* image(int k) { return panel(k).VisualImg; }
    // The control point over picture point p of a picture of the given side in a 384 control.
    static QPoint over(QPoint p, int side) { return p * 384 / side; }
};

TEST(ZoomGlassTest, ThePictureAroundThePointerIsShownTwiceAsLargeAboutIt) {
    Glass h;
    const QImage source = gradient(768);
    h.show(0, source);
    mousePress(h.image(0), {150, 120}, Qt::LeftButton);
    const QPoint at(300, 240);
    QImage shown = h.picture(0);
    auto grey = [](QRgb c) { return std::array<int, 2>{qRed(c), qGreen(c)}; };
    auto near = [&](QPoint glassPixel, QPoint sourcePixel) {
        const auto a = grey(shown.pixel(glassPixel)), b = grey(source.pixel(sourcePixel));
        EXPECT_LE(std::abs(a[0] - b[0]), 1) << glassPixel.x() << "," << glassPixel.y();
        EXPECT_LE(std::abs(a[1] - b[1]), 1) << glassPixel.x() << "," << glassPixel.y();
    };
    near(at, at);
    for (QPoint d : {QPoint(60, 0), QPoint(-120, 0), QPoint(0, 90), QPoint(0, -180), QPoint(150, -150)})
        near(at + d, at + d / 2);
    // Beyond the glass the picture is as it was.
    EXPECT_EQ(shown.pixel(at + QPoint(200, 0)), source.pixel(at + QPoint(200, 0)));

    // It follows the pointer, drawn from the press-time picture each time.
    mouseMove(h.image(0), {200, 200}, Qt::LeftButton);
    shown = h.picture(0);
    near({400, 400}, {400, 400});
    near({400 + 100, 400 - 60}, {400 + 50, 400 - 30});
    EXPECT_EQ(shown.pixel(150, 100), source.pixel(150, 100));  // the first glass is gone
    mouseRelease(h.image(0), {200, 200}, Qt::LeftButton);
    EXPECT_EQ(h.picture(0), source);
}

TEST(ZoomGlassTest, TheGlassIsHalfThePictureOnEveryDisplaySize) {
    Glass h;
    for (int side : {768, 512, 384}) {
        SCOPED_TRACE(side);
        const QImage source = noise(side);
        h.show(1, source);
        const QPoint at(side / 2 + 8, side / 2 - 16);
        mousePress(h.image(1), Glass::over(at, side), Qt::LeftButton);
        EXPECT_EQ(changedRect(source, h.picture(1)), QRect(at - QPoint(side / 4, side / 4), QSize(side / 2, side / 2)));
        mouseRelease(h.image(1), Glass::over(at, side), Qt::LeftButton);
        EXPECT_EQ(h.picture(1), source);
    }
}

TEST(ZoomGlassTest, BeyondTheEdgeTheGlassShowsBlackAndWhollyOutsideNothingChanges) {
    Glass h;
    QImage bright(768, 768, QImage::Format_ARGB32);
    bright.fill(QColor(200, 180, 160));
    h.show(2, bright);
    mousePress(h.image(2), {100, 100}, Qt::LeftButton);
    // The pointer 40 picture pixels left of the picture: its first 40 columns show what lies
    // beyond the left edge, then the picture's own left columns.
    mouseMove(h.image(2), {-20, 150}, Qt::LeftButton);
    const QImage shown = h.picture(2);
    for (int x : {0, 10, 30, 37}) EXPECT_EQ(shown.pixel(x, 300), qRgb(0, 0, 0)) << x;
    for (int x : {43, 80, 150}) EXPECT_EQ(shown.pixel(x, 300), bright.pixel(x, 300)) << x;
    // Glass wholly left of the picture.
    mouseMove(h.image(2), {-150, 150}, Qt::LeftButton);
    EXPECT_EQ(h.picture(2), bright);
    mouseRelease(h.image(2), {-150, 150}, Qt::LeftButton);
    EXPECT_EQ(h.picture(2), bright);
}

TEST(ZoomGlassTest, AMoveWithoutTheButtonEndsTheGlassWhereItIs) {
    Glass h;
    h.show(3, noise(768));
    mousePress(h.image(3), {100, 100}, Qt::LeftButton);
    const QImage atPress = h.picture(3);
    mouseMove(h.image(3), {200, 200}, Qt::NoButton);
    mouseMove(h.image(3), {250, 250}, Qt::LeftButton);
    EXPECT_EQ(h.picture(3), atPress);
}

TEST(ZoomGlassTest, EveryViewportMagnifiesAlikeAndOnlyItself) {
    Glass h;
    const QImage source = noise(768);
    for (int k = 0; k < kViewports; ++k) h.show(k, source);
    std::optional<QImage> first;
    for (int k = 0; k < kViewports; ++k) {
        SCOPED_TRACE(k);
        mousePress(h.image(k), {120, 140}, Qt::LeftButton);
        mouseMove(h.image(k), {180, 130}, Qt::LeftButton);
        if (!first) first = h.picture(k);
        EXPECT_EQ(h.picture(k), *first);
        for (int j = 0; j < kViewports; ++j) {
            if (j != k) {
                EXPECT_EQ(h.picture(j), source) << j;
            }
        }
        mouseRelease(h.image(k), {180, 130}, Qt::LeftButton);
        EXPECT_EQ(h.picture(k), source);
    }
}

}  // namespace
