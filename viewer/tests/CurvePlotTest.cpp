// The curve plot: the single curve on its own scale, the region curves of a slot's store on a
// common one, the store itself, and the fonts of the application folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cmath>

#include "support/CurvePlotFonts.h"
#include "support/ViewerHarness.h"
#include "viewer/CurvePlot.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"

using namespace qv;
using namespace qv::test;

namespace {

const QColor kBackground(40, 40, 40);

QImage greyPicture(int side = 768) {
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(kBackground);
    return picture;
}

bool near(QColor a, QColor b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The canvas points of a curve on the scale [lo, hi].
std::vector<QPoint> expectedPoints(const std::vector<float>& values, float lo, float hi) {
    std::vector<QPoint> points;
    const size_t m = values.size();
    for (size_t i = 0; i < m; ++i) {
        const double x = 200 + std::nearbyint(static_cast<double>(i) * 1024 / static_cast<double>(m - 1));
        const float y = 200 + std::nearbyintf((1.0f - (values[i] - lo) / (hi - lo)) * 1024);
        points.emplace_back(static_cast<int>(x), static_cast<int>(y));
    }
    return points;
}

// The disc of a point shows its colour beside the lines through it: inside radius 6, clear of
// the spline's half width.
bool discAt(const QImage& plot, QPoint p, QColor colour) {
    static const QPoint offsets[] = {{0, 5}, {0, -5}, {5, 0}, {-5, 0}, {3, 3}, {-3, -3}, {3, -3}, {-3, 3}};
    for (QPoint d : offsets)
        if (near(plot.pixelColor(p + d), colour)) return true;
    return false;
}

bool yellowIn(const QImage& plot, QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(plot.pixelColor(x, y), QColor(255, 255, 0), 60)) return true;
    return false;
}

struct Plot : ViewerHarness {
    Plot() {
        copyCurvePlotFonts(install.app);
        fillSlot(*state, 2, 8, 8, 4, [](int, int, int) { return 0; }, 3);
        setOrientation(2, "T");
        panel(2).VimgSld->setMaximum(3);
        panel(2).VimgSld->setPosition(1);
        panel(2).VisualImg->setPicture(greyPicture());
    }
    VolumeData& slot() { return state->VISUALVOL[2]; }
};

TEST(CurvePlotTest, ASingleCurveIsDrawnOnItsOwnScaleWithAxesTicksAndLabels) {
    struct Case {
        std::vector<float> values;
    };
    const Case cases[] = {
        {{10, 30}},
        {{3, 9, 1, 14, 7, 7, 2, 11, 5, 13, 0, 8, 6, 12, 4, 10, 9, 3, 1, 2, 6}},  // 21 frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.size());
        Plot h;
        QImage plot = greyPicture();
        h.viewer->curvePlot().PlotCurve(c.values, QStringLiteral("Signal to Time"), plot, 2, false);
        ASSERT_EQ(plot.size(), QSize(1424, 1424));
        const auto [lo, hi] = std::minmax_element(c.values.begin(), c.values.end());
        const std::vector<QPoint> points = expectedPoints(c.values, *lo, *hi);
        EXPECT_EQ(points.front().x(), 200);
        EXPECT_EQ(points.back().x(), 1224);
        for (QPoint p : points) EXPECT_TRUE(discAt(plot, p, QColor(255, 0, 0))) << p.x() << "," << p.y();
        // Axes, and the enlarged picture left beneath.
        EXPECT_EQ(plot.pixelColor(700, 1224), QColor(255, 255, 0));
        EXPECT_EQ(plot.pixelColor(200, 700), QColor(255, 255, 0));
        EXPECT_TRUE(near(plot.pixelColor(1300, 1350), kBackground, 2));
        // A frame tick at every frame, three pixels wide and labelled at every fifth.
        const size_t n = c.values.size();
        for (size_t i = 0; i < n; ++i) {
            const int x = 200 + static_cast<int>(std::nearbyintf(static_cast<float>(i) * 1024 / static_cast<float>(n - 1)));
            SCOPED_TRACE(i);
            EXPECT_EQ(plot.pixelColor(x, 1240), QColor(255, 255, 0));
            EXPECT_EQ(plot.pixelColor(x + 1, 1240) == QColor(255, 255, 0), i % 5 == 0);
            EXPECT_EQ(yellowIn(plot, QRect(x - 12, 1276, 25, 20)), i % 5 == 0);
        }
        // Value labels left of the axis at every fifth of the 21 value ticks.
        for (int i = 0; i <= 20; ++i) {
            const int y = 200 + static_cast<int>(std::nearbyint(i * 1024.0 / 20));
            EXPECT_EQ(plot.pixelColor(180, y), QColor(255, 255, 0)) << i;
            EXPECT_EQ(yellowIn(plot, QRect(70, y - 10, 100, 16)), i % 5 == 0) << i;
        }
        // The series is in the store without advancing it.
        EXPECT_EQ(h.slot().VOLVOI[0], c.values);
        EXPECT_FLOAT_EQ(h.slot().VOLVOISTATS[0][0], *lo);
        EXPECT_FLOAT_EQ(h.slot().VOLVOISTATS[0][1], *hi);
        EXPECT_EQ(h.slot().VOLVOICNT, 0);
    }
}

TEST(CurvePlotTest, AFlatSeriesLiesOnTheMiddleLineAndTooShortASeriesPlotsNothing) {
    Plot h;
    QImage plot = greyPicture();
    h.viewer->curvePlot().PlotCurve({5, 5, 5}, QStringLiteral("Signal to Time"), plot, 2, false);
    ASSERT_EQ(plot.size(), QSize(1424, 1424));
    for (int x : {200, 712, 1224}) EXPECT_TRUE(discAt(plot, {x, 712}, QColor(255, 0, 0))) << x;

    for (const std::vector<float>& shortSeries : {std::vector<float>{}, std::vector<float>{7}}) {
        QImage picture = greyPicture();
        const std::vector<float> stored = h.slot().VOLVOI[0];
        h.viewer->curvePlot().PlotCurve(shortSeries, QStringLiteral("Signal to Time"), picture, 2, false);
        EXPECT_EQ(picture, greyPicture());
        EXPECT_EQ(h.slot().VOLVOI[0], stored);
    }
}

TEST(CurvePlotTest, RegionPlotsGatherFourCurvesOnOneScaleThenStartAgainAndASliceChangeEmptiesTheStore) {
    Plot h;
    // A square contour near the picture's corner, away from the curves.
    h.slot().VOI.assign(100, VPoint{});
    const std::vector<VPoint> square = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    std::copy(square.begin(), square.end(), h.slot().VOI.begin() + 3);
    const std::vector<std::vector<float>> curves = {{0, 40, 10}, {20, 5, 30, 15}, {60, 50}, {35, 45, 25, 55, 30}};
    QImage plot;
    for (size_t k = 0; k < curves.size(); ++k) {
        plot = greyPicture();
        h.viewer->curvePlot().PlotCurve(curves[k], QStringLiteral("Signal to Time"), plot, 2, true);
        if (k == 0) {
            // The outline shaded over the picture in the entry's colour.
            const QColor inside = plot.pixelColor(55, 55);
            EXPECT_GT(inside.red(), 100);
            EXPECT_LT(inside.green(), 35);
        }
        if (k < 3) {
            EXPECT_EQ(h.slot().VOLVOICNT, static_cast<int>(k) + 1);
            EXPECT_FLOAT_EQ(h.slot().VOISLICENB, 1);
            std::vector<VPoint> outline = square;
            outline.push_back({});
            EXPECT_EQ(h.slot().VOIDATA[k], outline);
        }
    }
    // The fourth: every curve in its colour on the common scale 0..60; then the store is empty.
    for (size_t k = 0; k < curves.size(); ++k)
        for (QPoint p : expectedPoints(curves[k], 0, 60))
            EXPECT_TRUE(discAt(plot, p, kRegionCurveColours[k])) << k << ": " << p.x() << "," << p.y();
    EXPECT_EQ(h.slot().VOLVOICNT, 0);
    EXPECT_FLOAT_EQ(h.slot().VOISLICENB, -1);
    EXPECT_TRUE(h.slot().VOLVOI[3].empty());

    // The fifth is alone and red, on its own range.
    plot = greyPicture();
    h.viewer->curvePlot().PlotCurve(curves[1], QStringLiteral("Signal to Time"), plot, 2, true);
    for (QPoint p : expectedPoints(curves[1], 5, 30)) EXPECT_TRUE(discAt(plot, p, QColor(255, 0, 0)));
    for (size_t k : {0, 2, 3})
        for (QPoint p : expectedPoints(curves[k], 0, 60)) EXPECT_FALSE(discAt(plot, p, kRegionCurveColours[k]));
    EXPECT_EQ(h.slot().VOLVOICNT, 1);

    // A step of the slider and back: the store was made at another slice.
    h.panel(2).VimgSld->setPosition(2);
    h.panel(2).VimgSld->setPosition(1);
    EXPECT_EQ(h.slot().VOLVOICNT, 0);
    EXPECT_FLOAT_EQ(h.slot().VOISLICENB, -1);
    EXPECT_TRUE(h.slot().VOLVOI[0].empty());
}

// The title is written in DataBase/msss.ttf when the user has put it there, else in the stand-in.
TEST(CurvePlotTest, TheTitleFontIsTheApplicationFoldersOwnWhenPresent) {
    const auto plotWithTitleFont = [](const char* titleFont) {
        Plot h;
        if (titleFont)
            EXPECT_TRUE(QFile::copy(QStringLiteral(QV_APP_DIR "/") + QLatin1String(titleFont),
                                    h.install.app + QLatin1String(kCurveTitleFont)));
        QImage plot;
        h.viewer->curvePlot().PlotCurve({1, 4, 2, 8}, QStringLiteral("Signal to Time"), plot, 2, false);
        return plot;
    };
    const QImage standIn = plotWithTitleFont(nullptr);
    ASSERT_FALSE(standIn.isNull());
    EXPECT_EQ(plotWithTitleFont(kCurveTitleStandInFont), standIn);
    const QImage own = plotWithTitleFont(kCurveLabelFont);
    ASSERT_EQ(own.size(), standIn.size());
    EXPECT_NE(own, standIn);
    // Only the title differs.
    const QRect title(0, 60, kCurvePlotSize, 120);
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            if (!title.contains(x, y) && own.pixel(x, y) != standIn.pixel(x, y)) {
                ADD_FAILURE() << "differs outside the title at " << x << ", " << y;
                return;
            }
}

TEST(CurvePlotTest, AFontThatCannotBeReadLeavesThePictureButKeepsTheSeries) {
    for (const char* font : {kCurveLabelFont, kCurveTitleStandInFont, kCurveTitleFont}) {
        SCOPED_TRACE(font);
        Plot h;
        // A title font the user put there that is no font is not replaced by the stand-in.
        if (font == kCurveTitleFont) {
            QFile broken(h.install.app + QLatin1String(font));
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
            broken.write("not a font");
        } else {
            ASSERT_TRUE(QFile::remove(h.install.app + QLatin1String(font)));
        }
        QImage picture = greyPicture();
        EXPECT_THROW(h.viewer->curvePlot().PlotCurve({1, 2, 3}, QStringLiteral("Signal to Time"), picture, 2, true),
                     CurvePlotFontError);
        EXPECT_EQ(picture, greyPicture());
        EXPECT_EQ(h.slot().VOLVOI[0], (std::vector<float>{1, 2, 3}));
        EXPECT_EQ(h.slot().VOLVOICNT, 0);
    }
}

}  // namespace
