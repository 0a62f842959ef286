/*
 * Fits square cells to a page: layout 1 on 512 x 768 takes min(512, 384) = 384, leaving side
 * margins of 64.
 */
#include "viewer/film/FilmLayouts.h"

#include <algorithm>

namespace qv {

FilmGeometry filmPageGeometry(int layout, int W, int H) {
    const FilmLayout& l = kFilmLayouts.at(static_cast<std::size_t>(layout));
    FilmGeometry g;
    g.RNB = l.RNB;
    g.CNB = l.CNB;
    g.IW = g.IH = std::min(W / l.CNB, H / l.RNB);
    g.WOFF = (W - g.IW * l.CNB) / 2;
    g.HOFF = (H - g.IH * l.RNB) / 2;
    return g;
}

}  // namespace qv
