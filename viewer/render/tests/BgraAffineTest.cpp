#include "viewer/render/BgraAffine.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// A picture whose every pixel differs from its neighbours.
QImage pattern(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgba(x * 20 + 10, y * 20 + 10, (x * 7 + y * 13) % 256, 255));
    return img;
}

constexpr QRgb kBlack = 0xFF000000u;

TEST(BgraAffineTest, TheUntouchedViewLeavesThePictureAsItIs) {
    QImage img = pattern(9, 6);
    img.setPixel(2, 3, qRgba(1, 2, 3, 4));  // even a translucent pixel stays
    const QImage before = img;
    BGRAAffine(img, 0, 1, {0, 0});
    EXPECT_EQ(img, before);
    QImage none;
    BGRAAffine(none, 30, 2, {1, 1});
    EXPECT_TRUE(none.isNull());
}

TEST(BgraAffineTest, APanOfOneMovesOneRightAndOneUp) {
    const QImage img = pattern(9, 6);
    QImage panned = img;
    BGRAAffine(panned, 0, 1, {1, 0});
    ASSERT_EQ(panned.size(), img.size());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            const bool covered = x >= 1 && y <= 4;
            EXPECT_EQ(panned.pixel(x, y), covered ? img.pixel(x - 1, y + 1) : kBlack) << x << "," << y;
        }
}

TEST(BgraAffineTest, NinetyDegreesTurnTheTopEdgeToTheRight) {
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(QColor(0, 0, 255, 255));
    for (int x = 0; x < 8; ++x) img.setPixel(x, 0, qRgba(255, 0, 0, 255)), img.setPixel(x, 1, qRgba(255, 0, 0, 255));
    BGRAAffine(img, 90, 1, {0, 0});
    // Clockwise, and one pixel off as the pan and half-pixel terms make it: row 1 lands on the
    // last column (row 0 beyond it), the bottom row on column 1; what nothing covers is black.
    for (int y = 0; y < 7; ++y) {
        EXPECT_EQ(img.pixel(7, y), qRgba(255, 0, 0, 255)) << y;
        EXPECT_EQ(img.pixel(1, y), qRgba(0, 0, 255, 255)) << y;
        EXPECT_EQ(img.pixel(0, y), kBlack) << y;
    }
    for (int x = 0; x < 8; ++x) EXPECT_EQ(img.pixel(x, 7), kBlack) << x;
}

TEST(BgraAffineTest, TurnedAndZoomedPicturesAreResampledOnBlack) {
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(QColor(255, 255, 255, 255));
    for (int y = 0; y < 40; ++y) img.setPixel(19, y, qRgba(0, 0, 0, 255));
    QImage turned = img;
    BGRAAffine(turned, 30, 0.5f, {0, 0});
    EXPECT_EQ(turned.pixel(0, 0), kBlack);        // outside the turned picture
    EXPECT_EQ(turned.pixel(10, 20), 0xFFFFFFFFu);  // inside, away from the line
    bool between = false;  // the thin dark line comes out grey: resampled, not picked
    for (int x = 0; x < 40; ++x) {
        const int g = qGreen(turned.pixel(x, 19));
        between = between || (g > 20 && g < 235 && qAlpha(turned.pixel(x, 19)) == 255);
    }
    EXPECT_TRUE(between);
}

}  // namespace
}  // namespace qv
