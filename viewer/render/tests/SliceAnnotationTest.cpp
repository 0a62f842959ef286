#include "viewer/render/SliceAnnotation.h"

#include <gtest/gtest.h>

#include <QRect>

#include "support/ManagerTestSupport.h"

namespace qv {
namespace {

class SliceAnnotationTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        ASSERT_TRUE(loadAnnotationFont(QStringLiteral(QV_APP_DIR)));
    }
};

// A 768-pixel picture: resampling to 768 leaves it as it is, so only text changes pixels.
QImage pattern() {
    QImage image(768, 768, QImage::Format_ARGB32);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 768; ++x) image.setPixel(x, y, qRgb((x / 3) % 64, (y / 3) % 64, 40));
    return image;
}

// The bounding boxes of the changed pixels, one per quadrant that has any.
std::vector<QRect> changes(const QImage& a, const QImage& b) {
    std::vector<QRect> boxes(4);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                QRect& box = boxes[(y >= 384 ? 2 : 0) + (x >= 384 ? 1 : 0)];
                box = box.united(QRect(x, y, 1, 1));
            }
    return boxes;
}

TEST_F(SliceAnnotationTest, LevelsWriteOnlyTheirCorners) {
    DICOMdata d;
    CLEAR_DICOM_DATA(d);
    d.PATIENTNAME = "DOE^JANE";
    d.STUDYDATE = "20240131";
    d.SERIENAME = "T1 AXIAL";
    d.WINDOWCENTER = 40;
    d.WINDOWWIDTH = 400;
    AnnotationView view;
    QImage level[3];
    for (int n = 0; n < 3; ++n) {
        level[n] = pattern();
        view.ANOTATESTATE = n;
        AnnotateImg(level[n], d, view, false);
        ASSERT_EQ(level[n].size(), QSize(768, 768));
    }
    EXPECT_EQ(level[0], pattern());
    // Level 1: the three name lines, top left only.
    const auto names = changes(level[0], level[1]);
    ASSERT_FALSE(names[0].isNull());
    EXPECT_GE(names[0].left(), 10);
    EXPECT_GE(names[0].top(), 10);
    EXPECT_LT(names[0].bottom(), 80);
    EXPECT_TRUE(names[1].isNull() && names[2].isNull() && names[3].isNull());
    // Level 2 adds the settings in the other three corners, 10 pixels from the edges.
    const auto settings = changes(level[1], level[2]);
    EXPECT_TRUE(settings[0].isNull());
    for (int q = 1; q < 4; ++q) ASSERT_FALSE(settings[q].isNull()) << q;
    EXPECT_LE(settings[1].right(), 758);
    EXPECT_LT(settings[1].bottom(), 100);
    EXPECT_GE(settings[2].left(), 10);
    EXPECT_LE(settings[2].bottom(), 758);
    EXPECT_GT(settings[2].top(), 680);
    EXPECT_LE(settings[3].right(), 758);
    EXPECT_GT(settings[3].top(), 680);
    // The labels are yellow.
    bool yellow = false;
    for (int y = names[0].top(); y <= names[0].bottom(); ++y)
        for (int x = names[0].left(); x <= names[0].right(); ++x) {
            const QRgb p = level[1].pixel(x, y);
            yellow = yellow || (qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) < 60);
        }
    EXPECT_TRUE(yellow);

    // Fast display: unlabelled, at 512 or 384 whatever the level.
    for (bool highRes : {true, false}) {
        QImage fast = pattern();
        view.HRFASTDISPSTATE = highRes;
        AnnotateImg(fast, d, view, true);
        EXPECT_EQ(fast, pattern().scaled(highRes ? 512 : 384, highRes ? 512 : 384));
    }
}

TEST_F(SliceAnnotationTest, SettingsTexts) {
    DICOMdata d;
    CLEAR_DICOM_DATA(d);
    d.WINDOWWIDTH = 400;
    d.WINDOWCENTER = 40;
    AnnotationView view;
    view.VARROTVAL = 30;
    view.ANGLE3D = {0, 10, 0};
    view.VARPANVAL = {5, -3};
    view.VARZOOMVAL = 1.5f;
    view.VVARWINDOWVAL = 100;
    view.VVARCENTERVAL = -20;
    view.LOWDISPTHR = -100;
    view.sliderPosition = 0;
    view.timePosition = 3;
    const AnnotationTexts t = annotationTexts(d, view);
    EXPECT_EQ(t.angle, QStringLiteral("Angle: 30, 0, 10, 0"));
    EXPECT_EQ(t.pan, QStringLiteral("Pan: 5, -3"));
    EXPECT_EQ(t.zoom, QStringLiteral("Zoom: 1.500"));
    EXPECT_EQ(t.threshold, QStringLiteral("Thr: -100 / 32767"));
    EXPECT_EQ(t.window, QStringLiteral("Window: 500"));
    EXPECT_EQ(t.centre, QStringLiteral("Center: 20"));
    EXPECT_EQ(t.timePoint, QStringLiteral("Rep: 3"));
    EXPECT_EQ(t.slice, QStringLiteral("Z: 1"));
}

bool isBlue(QRgb p) { return qBlue(p) > 150 && qRed(p) < 80 && qGreen(p) < 80; }

TEST_F(SliceAnnotationTest, FilmCaptionTextLineAndDot) {
    QImage film(400, 300, QImage::Format_ARGB32);
    film.fill(qRgb(0, 0, 0));
    CaptionToBGRA(film, QStringLiteral("Lesion"), QPoint(100, 100), QPoint(150, 120));
    ASSERT_EQ(film.size(), QSize(400, 300));
    QRect text, elsewhere;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            if (!isBlue(film.pixel(x, y))) continue;
            if (x >= 155 && y >= 125) text = text.united(QRect(x, y, 1, 1));
            else if (x < 90 || y < 90 || x > 300 || y > 200) elsewhere = elsewhere.united(QRect(x, y, 1, 1));
        }
    // The text starts at (155, 125) and runs about one 18-point line high.
    ASSERT_FALSE(text.isNull());
    EXPECT_LT(text.left(), 165);
    EXPECT_LT(text.top(), 140);
    EXPECT_GT(text.width(), 50);
    EXPECT_LT(text.bottom(), 125 + 40);
    EXPECT_TRUE(elsewhere.isNull());
    EXPECT_TRUE(isBlue(film.pixel(125, 110)));  // on the line
    EXPECT_TRUE(isBlue(film.pixel(105, 100)));  // on the dot's ring
    EXPECT_TRUE(isBlue(film.pixel(95, 100)));
}

// The box of the red label that TextToBGRA writes at (x, y) on a black 384-pixel picture.
QRect measurementLabelAt(int x, int y) {
    QImage picture(384, 384, QImage::Format_ARGB32);
    picture.fill(qRgb(0, 0, 0));
    TextToBGRA(picture, QStringLiteral("12.345"), QStringLiteral("d= "), QStringLiteral(" mm"), x, y);
    EXPECT_EQ(picture.size(), QSize(768, 768));
    QRect red;
    for (int py = 0; py < picture.height(); ++py)
        for (int px = 0; px < picture.width(); ++px) {
            const QRgb p = picture.pixel(px, py);
            if (qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80) red = red.united(QRect(px, py, 1, 1));
        }
    return red;
}

TEST_F(SliceAnnotationTest, MeasurementTextBelowRightOfItsPoint) {
    const QRect red = measurementLabelAt(300, 200);
    ASSERT_FALSE(red.isNull());
    EXPECT_GE(red.left(), 303);
    EXPECT_GE(red.top(), 203);
    EXPECT_LT(red.left(), 312);
    EXPECT_GT(red.height(), 24);  // three lines
    EXPECT_LT(red.bottom(), 203 + 60);
}

// Near the right or bottom edge the label moves back inside the picture whole, as large as
// anywhere else, instead of being cut at the edge.
TEST_F(SliceAnnotationTest, MeasurementTextNearAnEdgeStaysWholeInsideThePicture) {
    const QRect free = measurementLabelAt(300, 200);
    ASSERT_FALSE(free.isNull());
    const QPoint points[] = {{760, 200}, {300, 760}, {767, 767}};
    for (const QPoint& at : points) {
        SCOPED_TRACE(testing::Message() << at.x() << ", " << at.y());
        const QRect red = measurementLabelAt(at.x(), at.y());
        EXPECT_EQ(red.size(), free.size());
        EXPECT_LE(red.right(), 767);
        EXPECT_LE(red.bottom(), 767);
        // Only the axis that would run over moves.
        if (at.x() == 300) {
            EXPECT_EQ(red.left(), free.left());
        }
        if (at.y() == 200) {
            EXPECT_EQ(red.top(), free.top());
        }
    }
}

}  // namespace
}  // namespace qv
