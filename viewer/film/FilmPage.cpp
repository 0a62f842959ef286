/*
 * Composes a page in three passes: it lists the cells that hold a picture, prepares them in runs
 * on worker threads, then paints them one after another onto the page. A cell's picture is padded,
 * resampled and labelled first, and this result is what the cache keeps; zoom, rotation and pan
 * act on a copy. A cached cell is reused while its picture, labels and cell side are the same.
 */
#include "viewer/film/FilmPage.h"

#include <QPainter>
#include <cmath>
#include <functional>
#include <new>
#include <vector>

#include "viewer/render/BgraAffine.h"
#include "viewer/render/SliceAnnotation.h"
#include "tools/SliceRuns.h"

namespace qv {

namespace {

QImage blackSquare(int side) {
    QImage canvas(side, side, QImage::Format_ARGB32);
    canvas.fill(QColor(0, 0, 0, 255));
    return canvas;
}

QImage resampled(const QImage& image, int side) {
    return image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Whatever a label's look depends on: its text and both points, slot by slot.
size_t labelsKeyOf(const FilmBuffer& film, int i) {
    // Starts from the label count; deleted labels add nothing, so emptying a text alters the key
    // although the count stays, barring a hash collision.
    size_t key = film.IMGLABELCNT[i];
    auto mix = [&key](size_t v) { key ^= v + 0x9e3779b97f4a7c15ULL + (key << 6) + (key >> 2); };
    for (int k = 0; k < film.IMGLABELCNT[i]; ++k) {
        const QString& text = film.IMGLABELTXT[i][k];
        if (text.isEmpty()) continue;
        mix(qHash(text));
        mix(static_cast<size_t>(k));
        for (const QPoint& p : {film.OIMGLABELPT[i][k], film.EIMGLABELPT[i][k]}) {
            mix(static_cast<size_t>(static_cast<uint32_t>(p.x())));
            mix(static_cast<size_t>(static_cast<uint32_t>(p.y())));
        }
    }
    return key;
}

// The picture of slot i at the cell side, labelled. Without labels the square goes to the cell
// in one resampling; with labels through the label square, whose points the format scales.
QImage labelledCell(const FilmBuffer& film, int i, int side, const FilmPageFormat& format) {
    const QImage square = paddedFilmSquare(film.BGRAFILMBUFFER[i]);
    if (!film.hasLabels(i)) return resampled(square, side);
    QImage labelled = resampled(square, format.labelSide);
    // 1 for the screen page and 2 for the export page; the division is whole, so labelSide has to
    // be a multiple of the label space.
    const int scale = format.labelSide / kFilmLabelSpace;
    for (int k = 0; k < film.IMGLABELCNT[i]; ++k) {
        const QString& text = film.IMGLABELTXT[i][k];
        if (!text.isEmpty()) CaptionToBGRA(labelled, text, film.OIMGLABELPT[i][k] * scale, film.EIMGLABELPT[i][k] * scale);
    }
    return resampled(labelled, side);
}

}  // namespace

QImage paddedFilmSquare(const QImage& picture) {
    const int w = picture.width();
    const int h = picture.height();
    if (w == h) return picture.convertToFormat(QImage::Format_ARGB32);
    const int side = std::max(w, h);
    QImage canvas = blackSquare(side);
    QPainter p(&canvas);
    // Replaces the canvas pixels, alpha included, instead of blending the picture over the black.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Halves round to even, as the margins of the viewer's pictures do.
    p.drawImage(QPoint(static_cast<int>(std::nearbyint((side - w) / 2.0)),
                       static_cast<int>(std::nearbyint((side - h) / 2.0))),
                picture);
    return canvas;
}

ComposedFilmPage composeFilmPage(const FilmBuffer& film, int page, int layout, const FilmPageFormat& format,
                                 int threads, FilmCellCache* cache) {
    ComposedFilmPage out;
    out.geometry = filmPageGeometry(layout, format.width, format.height);
    out.bitmap = QImage(format.width, format.height, QImage::Format_ARGB32);
    out.bitmap.fill(QColor(0, 0, 0, 255));
    const FilmGeometry& g = out.geometry;
    const int s = g.IW;
    // In layout 3 an export cell is 1024 pixels wide and a screen cell 256, so a pan of 10 screen
    // pixels becomes 40.
    const double panScale =
        static_cast<double>(s) / filmPageGeometry(layout, kScreenFilmPage.width, kScreenFilmPage.height).IW;
    const int perPage = kFilmLayouts.at(static_cast<std::size_t>(layout)).FILMIMGNB;

    // The cells with a picture; those the cache holds need no resampling.
    struct Cell {
        int k, i;
        FilmCellCache::Entry prepared;
        bool cached = false;
        QImage shown;
    };
    std::vector<Cell> cells;
    for (int k = 0; k < g.RNB * g.CNB; ++k) {
        const int i = page * perPage + k;
        if (i >= film.FILMPOS || i >= kFilmSlots || film.BGRAFILMBUFFER[i].isNull()) continue;
        // The slot number alone cannot identify a picture, since a removal moves others into its
        // place; the QImage cacheKey tells them apart.
        Cell cell{k, i, {film.BGRAFILMBUFFER[i].cacheKey(), cache ? labelsKeyOf(film, i) : 0, s, {}}, false, {}};
        if (cache) {
            const auto found = cache->entries.find(i);
            if (found != cache->entries.end() && found->second.pictureKey == cell.prepared.pictureKey &&
                found->second.labelsKey == cell.prepared.labelsKey && found->second.side == s) {
                cell.prepared.cell = found->second.cell;
                cell.cached = true;
            }
        }
        cells.push_back(std::move(cell));
    }

    // Each cell on its own: the runs of cells go to worker threads. A cell that cannot be
    // prepared (memory) stays black.
    forEachSliceRun(static_cast<int32_t>(cells.size()), threads, [&](int32_t first, int32_t last) {
        for (int32_t j = first; j < last; ++j) {
            Cell& c = cells[static_cast<std::size_t>(j)];
            try {
                if (!c.cached) c.prepared.cell = labelledCell(film, c.i, s, format);
                // Shares pixels with the prepared cell until written to; Qt then detaches the
                // copy, so the cached cell stays without zoom, rotation and pan.
                c.shown = c.prepared.cell;
                const QPoint pan = film.FILMPANBUFFER[c.i];
                BGRAAffine(c.shown, film.FILMROTBUFFER[c.i], film.FILMZOOMBUFFER[c.i],
                           QPoint(static_cast<int>(std::lround(pan.x() * panScale)),
                                  static_cast<int>(std::lround(pan.y() * panScale))));
            } catch (const std::bad_alloc&) {
                // Both are emptied so that the cell is neither painted nor cached, and the next
                // composition tries it again.
                c.prepared.cell = QImage();
                c.shown = QImage();
            }
        }
    });

    QPainter painter(&out.bitmap);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Filled with this page's cells alone and put in place at the end, so the cache holds no more
    // than one page and drops entries of removed pictures.
    std::unordered_map<int, FilmCellCache::Entry> kept;
    for (Cell& c : cells) {
        if (c.shown.isNull()) continue;
        // Cells run row by row: k = 3 with 2 columns lands in column 1, row 1, counted from 0.
        painter.drawImage(QPoint(g.WOFF + (c.k % g.CNB) * s, g.HOFF + (c.k / g.CNB) * s), c.shown);
        if (cache) kept[c.i] = std::move(c.prepared);
    }
    if (cache) cache->entries = std::move(kept);
    return out;
}

}  // namespace qv
