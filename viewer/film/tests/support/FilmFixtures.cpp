/*
 * Builds plain test pictures pixel by pixel and reads composed pages back by cell and by
 * brightness, with pixel centres taken at +0.5 in both directions.
 */
#include "support/FilmFixtures.h"

namespace qv::test {

QImage solidPicture(int width, int height, QColor colour) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture;
}

// Red repeats after 256 pictures and green then steps by 50: picture 300 gives (44, 90, 90).
QColor pictureColour(int i) { return QColor(i % 256, 40 + (i / 256) * 50, 90); }

QImage discPicture(int width, int height, double cx, double cy, double diameter) {
    QImage picture(width, height, QImage::Format_ARGB32);
    const double r2 = diameter * diameter / 4;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            row[x] = dx * dx + dy * dy <= r2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        }
    }
    return picture;
}

bool isLabelBlue(QColor c) { return c.blue() > c.red() + 60 && c.blue() > c.green() + 60; }

// Cells count from 0 along each row: with CNB 4, k = 5 is column 1 of row 1.
QRect cellRect(const FilmGeometry& g, int k) {
    return QRect(g.WOFF + (k % g.CNB) * g.IW, g.HOFF + (k / g.CNB) * g.IH, g.IW, g.IH);
}

QColor cellCentre(const QImage& page, const FilmGeometry& g, int k) {
    return page.pixelColor(cellRect(g, k).center());
}

// `within` must lie inside the picture, as its pixels are read without clipping. With no bright
// pixel the box stays null and the centroid (0, 0).
BrightArea brightArea(const QImage& picture, const QRect& within) {
    BrightArea area;
    double sx = 0, sy = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qRed(p) > 128 && qGreen(p) > 128 && qBlue(p) > 128) {
                area.box |= QRect(x, y, 1, 1);
                sx += x + 0.5;
                sy += y + 0.5;
                ++area.pixels;
            }
        }
    if (area.pixels > 0) area.centroid = QPointF(sx / area.pixels, sy / area.pixels);
    return area;
}

}  // namespace qv::test
