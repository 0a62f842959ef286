/*
 * Counts, by a plain scan, the pixels of a rectangle that pass fixed red, green and blue limits.
 */
#include "support/LabelPixels.h"

#include <QColor>

#include <algorithm>

namespace qv::test {

int redPixels(const QImage& picture, QRect band) {
    int n = 0;
    // QRect's bottom() and right() are inclusive; a band outside the picture yields 0.
    for (int y = std::max(band.top(), 0); y <= std::min(band.bottom(), picture.height() - 1); ++y)
        for (int x = std::max(band.left(), 0); x <= std::min(band.right(), picture.width() - 1); ++x) {
            const QColor c = picture.pixelColor(x, y);
            n += c.red() > 150 && c.green() < 80 && c.blue() < 80;
        }
    return n;
}

}  // namespace qv::test
