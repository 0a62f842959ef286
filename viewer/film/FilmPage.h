#pragma once
// A film page composed from the buffer: each picture padded to a square, labelled in its label
// space, brought to its cell, zoomed, turned and panned, on opaque black. The screen page
// (512 x 768) and the export page (2048 x 3072, for printing, saving and storing) are composed
// alike, so a page prints as it shows.
#include <QImage>
#include <unordered_map>

#include "viewer/film/FilmBuffer.h"
#include "viewer/film/FilmLayouts.h"

namespace qv {

struct FilmPageFormat {
    int width, height;
    int labelSide;  // side of the square on which the labels are drawn
};
inline constexpr FilmPageFormat kScreenFilmPage{512, 768, kFilmLabelSpace};
inline constexpr FilmPageFormat kExportFilmPage{2048, 3072, 2 * kFilmLabelSpace};

// The labelled cells of the pictures last shown, before their zoom, rotation and pan: a drag
// that changes only those redraws the page without resampling a picture again.
class FilmCellCache {
public:
    struct Entry {
        qint64 pictureKey = 0;
        size_t labelsKey = 0;
        int side = 0;
        QImage cell;
    };
    std::unordered_map<int, Entry> entries;
};

// Composes page `page` of the film in layout `layout` onto a new black page of the format's
// size and returns it with its grid. Cells without a picture (and beyond the buffer) stay
// black. The pan, kept in screen-page pixels, is scaled to the cell of the format. The cells
// are prepared on up to `threads` threads; the page is the same for any count.
struct ComposedFilmPage {
    QImage bitmap;
    FilmGeometry geometry;
};
ComposedFilmPage composeFilmPage(const FilmBuffer& film, int page, int layout, const FilmPageFormat& format,
                                 int threads, FilmCellCache* cache = nullptr);

// The picture laid centred on a black square as wide as its longer side.
QImage paddedFilmSquare(const QImage& picture);

}  // namespace qv
