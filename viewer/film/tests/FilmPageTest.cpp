// Film pages: the grid of every layout on the screen and export pages, pictures kept in their
// proportions, and an export page that shows what the screen page shows, transforms included.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "support/FilmFixtures.h"
#include "support/ManagerTestSupport.h"
#include "viewer/film/FilmPage.h"

using namespace qv;
using namespace qv::test;

namespace {

TEST(FilmPageTest, LayoutsGiveTheirCellSideAndMarginsOnBothPages) {
    struct Case {
        int layout;
        int perPage, rows, columns;
        FilmGeometry screen, exported;  // rows, columns, side, side, left, top
    };
    const Case cases[] = {
        {0, 1, 1, 1, {1, 1, 512, 512, 0, 128}, {1, 1, 2048, 2048, 0, 512}},
        {1, 2, 2, 1, {2, 1, 384, 384, 64, 0}, {2, 1, 1536, 1536, 256, 0}},
        {2, 4, 2, 2, {2, 2, 256, 256, 0, 128}, {2, 2, 1024, 1024, 0, 512}},
        {3, 6, 3, 2, {3, 2, 256, 256, 0, 0}, {3, 2, 1024, 1024, 0, 0}},
        {4, 9, 3, 3, {3, 3, 170, 170, 1, 129}, {3, 3, 682, 682, 1, 513}},
        {5, 12, 4, 3, {4, 3, 170, 170, 1, 44}, {4, 3, 682, 682, 1, 172}},
        {6, 16, 4, 4, {4, 4, 128, 128, 0, 128}, {4, 4, 512, 512, 0, 512}},
        {7, 20, 5, 4, {5, 4, 128, 128, 0, 64}, {5, 4, 512, 512, 0, 256}},
        {8, 24, 6, 4, {6, 4, 128, 128, 0, 0}, {6, 4, 512, 512, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kFilmLayouts[c.layout].text);
        EXPECT_EQ(kFilmLayouts[c.layout].FILMIMGNB, c.perPage);
        EXPECT_EQ(filmPageGeometry(c.layout, 512, 768), c.screen);
        EXPECT_EQ(filmPageGeometry(c.layout, 2048, 3072), c.exported);
    }
}

// A 600 x 400 picture of a circle, letterboxed in its square cell on both pages.
TEST(FilmPageTest, NonSquarePictureKeepsItsProportionsOnScreenAndExportPages) {
    ensureApplication();
    auto film = std::make_unique<FilmBuffer>();
    film->BGRAFILMBUFFER[0] = discPicture(600, 400, 300, 200, 360);
    film->FILMPOS = 1;
    for (const FilmPageFormat& format : {kScreenFilmPage, kExportFilmPage}) {
        SCOPED_TRACE(format.width);
        const ComposedFilmPage page = composeFilmPage(*film, 0, kDefaultFilmLayout, format, 2);
        ASSERT_EQ(page.bitmap.size(), QSize(format.width, format.height));
        const QRect cell = cellRect(page.geometry, 0);
        const BrightArea disc = brightArea(page.bitmap, cell);
        ASSERT_GT(disc.pixels, 0);
        EXPECT_NEAR(static_cast<double>(disc.box.width()) / disc.box.height(), 1.0, 0.02);
        EXPECT_NEAR(disc.box.width(), 360.0 / 600 * cell.width(), 0.02 * cell.width());
        EXPECT_NEAR(disc.centroid.x(), cell.center().x() + 0.5, 1.0);
        EXPECT_NEAR(disc.centroid.y(), cell.center().y() + 0.5, 1.0);
        // Black bars above and below the picture, inside the cell.
        EXPECT_EQ(page.bitmap.pixelColor(cell.left() + 2, cell.top() + 2), QColor(Qt::black));
    }
}

// The export page, brought down to the screen page's size, shows each cell as the screen page
// does: the disc sits at the same place under zoom, rotation and pan.
TEST(FilmPageTest, ExportPageShowsWhatTheScreenPageShows) {
    ensureApplication();
    struct Case {
        const char* name;
        float zoom, rotation;
        QPoint pan;
    };
    const Case cases[] = {
        {"untouched", 1.0f, 0.0f, {0, 0}},
        {"zoomed", 1.6f, 0.0f, {0, 0}},
        {"turned", 1.0f, 35.0f, {0, 0}},
        {"panned", 1.0f, 0.0f, {12, -7}},
        {"all three", 1.3f, -20.0f, {-9, 5}},
    };
    for (int layout : {kDefaultFilmLayout, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in layout " + kFilmLayouts[layout].text);
            auto film = std::make_unique<FilmBuffer>();
            film->BGRAFILMBUFFER[0] = discPicture(400, 300, 130, 110, 70);
            film->FILMZOOMBUFFER[0] = c.zoom;
            film->FILMROTBUFFER[0] = c.rotation;
            film->FILMPANBUFFER[0] = c.pan;
            film->FILMPOS = 1;
            film->FILMIMGNB = kFilmLayouts[layout].FILMIMGNB;
            const ComposedFilmPage screen = composeFilmPage(*film, 0, layout, kScreenFilmPage, 2);
            const ComposedFilmPage exported = composeFilmPage(*film, 0, layout, kExportFilmPage, 2);
            const BrightArea onScreen = brightArea(screen.bitmap, cellRect(screen.geometry, 0));
            const BrightArea onPaper = brightArea(exported.bitmap, cellRect(exported.geometry, 0));
            ASSERT_GT(onScreen.pixels, 0);
            ASSERT_GT(onPaper.pixels, 0);
            const double scale = static_cast<double>(exported.geometry.IW) / screen.geometry.IW;
            const QPointF screenOrigin = cellRect(screen.geometry, 0).topLeft();
            const QPointF paperOrigin = cellRect(exported.geometry, 0).topLeft();
            const QPointF fromScreen = onScreen.centroid - screenOrigin;
            const QPointF fromPaper = (onPaper.centroid - paperOrigin) / scale;
            // The transform's whole-pixel terms are pixels of each page: a screen pixel on screen,
            // a quarter of one on paper.
            EXPECT_NEAR(fromPaper.x(), fromScreen.x(), 1.5);
            EXPECT_NEAR(fromPaper.y(), fromScreen.y(), 1.5);
            EXPECT_NEAR(onPaper.pixels / (scale * scale), onScreen.pixels, 0.06 * onScreen.pixels);
        }
    }
}

// A label drawn on a square picture lies at the same place relative to the picture on the export
// page as on the screen page.
TEST(FilmPageTest, LabelLiesAtTheSamePlaceOnTheExportPage) {
    ensureApplication();
    auto film = std::make_unique<FilmBuffer>();
    film->BGRAFILMBUFFER[0] = solidPicture(300, 300, QColor(90, 90, 90));
    film->IMGLABELTXT[0][0] = QStringLiteral("x");
    film->OIMGLABELPT[0][0] = QPoint(200, 300);
    film->EIMGLABELPT[0][0] = QPoint(800, 600);
    film->IMGLABELCNT[0] = 1;
    film->FILMPOS = 1;
    for (int layout : {kDefaultFilmLayout, 4}) {
        SCOPED_TRACE(kFilmLayouts[layout].text);
        film->FILMIMGNB = kFilmLayouts[layout].FILMIMGNB;
        QPointF centroids[2];
        for (int f = 0; f < 2; ++f) {
            const ComposedFilmPage page = composeFilmPage(*film, 0, layout, f == 0 ? kScreenFilmPage : kExportFilmPage, 2);
            const QRect cell = cellRect(page.geometry, 0);
            // The line between its start's dot and its text, as fractions of the cell.
            const QRectF part(0.25, 0.25, 0.45, 0.4);
            double sx = 0, sy = 0;
            int n = 0;
            for (int y = cell.top() + int(part.top() * cell.height()); y < cell.top() + int(part.bottom() * cell.height()); ++y)
                for (int x = cell.left() + int(part.left() * cell.width()); x < cell.left() + int(part.right() * cell.width()); ++x)
                    if (isLabelBlue(page.bitmap.pixelColor(x, y))) {
                        sx += (x + 0.5 - cell.left()) / cell.width();
                        sy += (y + 0.5 - cell.top()) / cell.height();
                        ++n;
                    }
            ASSERT_GT(n, 0);
            centroids[f] = QPointF(sx / n, sy / n);
        }
        EXPECT_NEAR(centroids[1].x(), centroids[0].x(), 0.01);
        EXPECT_NEAR(centroids[1].y(), centroids[0].y(), 0.01);
    }
}

}  // namespace
