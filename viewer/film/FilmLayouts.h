#pragma once
// The nine page layouts of the film and the geometry of a page: square cells in a centred grid.
#include <array>
#include <cstdint>

namespace qv {

struct FilmLayout {
    const char* text;   // as the layout box shows it: columns x rows
    int32_t FILMIMGNB;  // images per page
    int32_t RNB;        // rows
    int32_t CNB;        // columns
};

inline constexpr std::array<FilmLayout, 9> kFilmLayouts{{
    {"1 Img (1x1)", 1, 1, 1},
    {"2 Img (1x2)", 2, 2, 1},
    {"4 Img (2x2)", 4, 2, 2},
    {"6 Img (2x3)", 6, 3, 2},
    {"9 Img (3x3)", 9, 3, 3},
    {"12 Img (3x4)", 12, 4, 3},
    {"16 Img (4x4)", 16, 4, 4},
    {"20 Img (4x5)", 20, 5, 4},
    {"24 Img (4x6)", 24, 6, 4},
}};
inline constexpr int kDefaultFilmLayout = 3;

// The grid of a composed page: rows and columns, cell width and height (equal) and the margins
// of the grid.
struct FilmGeometry {
    int32_t RNB = 0, CNB = 0;
    int32_t IW = 0, IH = 0;
    int32_t WOFF = 0, HOFF = 0;
    friend bool operator==(const FilmGeometry&, const FilmGeometry&) = default;
};

// The grid of layout `layout` (0 to 8) on a page of W x H pixels: the largest square cells that
// fit, the grid centred with margins truncated.
FilmGeometry filmPageGeometry(int layout, int W, int H);

}  // namespace qv
