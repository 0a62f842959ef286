#pragma once
// Where a pointer on the filming window's page view lies: in page pixels, in a cell of the grid,
// and in the label space of the picture in that cell; and back from the label space to the page.
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <optional>

#include "viewer/film/FilmLayouts.h"

namespace qv {

// A cell of the grid, row and column from 1.
struct FilmCell {
    int row = 0, column = 0;
    friend bool operator==(const FilmCell&, const FilmCell&) = default;
};

struct FilmPageMapping {
    QRect shown;        // where the page lies in the view, in view pixels
    QSize page;         // the page bitmap
    FilmGeometry grid;  // of that page

    QPointF pageFromView(QPointF view) const;
    // The cell under a page point; none in a margin, outside the page or while there is no grid
    // (truncating towards zero would give a margin to the first row or column).
    std::optional<FilmCell> cellAt(QPointF page) const;
    // Label space: the picture's square of kFilmLabelSpace pixels, laid over its cell.
    QPoint labelFromPage(QPointF page, FilmCell cell) const;
    QPoint pageFromLabel(QPoint label, FilmCell cell) const;
};

}  // namespace qv
