/*
 * A pointer position passes through three coordinate systems: view pixels become page pixels by
 * the rectangle the page fills, the grid's margins and cell size pick a cell, and the point within
 * that cell is scaled to label space. Label points are whole numbers, and pageFromLabel leads back
 * to the page.
 */
#include "viewer/film/FilmPageMapping.h"

#include <cmath>

#include "viewer/film/FilmBuffer.h"

namespace qv {

namespace {

// Halves to even, as the label points have always been rounded.
int roundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

QPointF FilmPageMapping::pageFromView(QPointF view) const {
    // Gives page point (0, 0) and keeps the divisions below away from zero.
    if (shown.isEmpty()) return {};
    return QPointF((view.x() - shown.x()) * page.width() / shown.width(),
                   (view.y() - shown.y()) * page.height() / shown.height());
}

std::optional<FilmCell> FilmPageMapping::cellAt(QPointF p) const {
    if (grid.IW <= 0 || grid.IH <= 0) return std::nullopt;
    const double x = p.x() - grid.WOFF;
    const double y = p.y() - grid.HOFF;
    if (x < 0 || y < 0) return std::nullopt;
    // With IW 512, x 511.9 is in column 1 and x 512 in column 2.
    const FilmCell cell{static_cast<int>(y / grid.IH) + 1, static_cast<int>(x / grid.IW) + 1};
    if (cell.row > grid.RNB || cell.column > grid.CNB) return std::nullopt;
    return cell;
}

QPoint FilmPageMapping::labelFromPage(QPointF p, FilmCell cell) const {
    // The width sets the scale of both axes. IW must not be zero, which a cell from cellAt
    // ensures.
    const double scale = static_cast<double>(kFilmLabelSpace) / grid.IW;
    return QPoint(roundHalfEven((p.x() - grid.WOFF - grid.IW * (cell.column - 1)) * scale),
                  roundHalfEven((p.y() - grid.HOFF - grid.IH * (cell.row - 1)) * scale));
}

QPoint FilmPageMapping::pageFromLabel(QPoint label, FilmCell cell) const {
    const double scale = static_cast<double>(grid.IW) / kFilmLabelSpace;
    return QPoint(roundHalfEven(grid.IW * (cell.column - 1) + grid.WOFF + label.x() * scale),
                  roundHalfEven(grid.IH * (cell.row - 1) + grid.HOFF + label.y() * scale));
}

}  // namespace qv
