#pragma once
// Pictures for the film tests and what a composed page shows in its cells.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

#include "viewer/film/FilmLayouts.h"

namespace qv::test {

// One colour all over.
QImage solidPicture(int width, int height, QColor colour);
// A distinct, exactly reproducible colour for picture i (0 to 999).
QColor pictureColour(int i);
// A white disc of the given diameter centred at (cx, cy) on black.
QImage discPicture(int width, int height, double cx, double cy, double diameter);

// The colour of a label's line and text, resampled or not.
bool isLabelBlue(QColor c);

// The colour at the centre of cell k of a page composed with the given grid.
QColor cellCentre(const QImage& page, const FilmGeometry& g, int k);
QRect cellRect(const FilmGeometry& g, int k);

// The bounding box and centroid of the bright pixels (all channels above 128) within a part of
// a picture.
struct BrightArea {
    QRect box;
    QPointF centroid;
    int pixels = 0;
};
BrightArea brightArea(const QImage& picture, const QRect& within);

}  // namespace qv::test
