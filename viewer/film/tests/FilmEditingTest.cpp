// Editing the film page with the mouse (labels, deletion, zoom, rotation and pan drags, the
// double click) and the two delete buttons, through synthetic mouse events with explicit
// buttons and modifiers and the scripted prompter.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <cstdlib>
#include <memory>
#include <vector>

#include "support/FilmFixtures.h"
#include "support/ManagerTestSupport.h"
#include "support/MouseEvents.h"
#include "viewer/ViewportImage.h"
#include "viewer/film/QVFilmFrm.h"

using namespace qv;
using namespace qv::test;

namespace {

const QColor kGrey(90, 90, 90);

bool isGrey(QColor c) { return std::abs(c.red() - 90) <= 2 && std::abs(c.green() - 90) <= 2 && std::abs(c.blue() - 90) <= 2; }

// How many of 50 points along a segment have a blue pixel within `reach` pixels of them.
int bluePointsAlong(const QImage& page, QPoint a, QPoint b, int reach = 1) {
    int blue = 0;
    for (int t = 0; t < 50; ++t) {
        const QPointF p = QPointF(a) + (QPointF(b) - QPointF(a)) * ((t + 0.5) / 50);
        bool found = false;
        for (int dy = -reach; dy <= reach && !found; ++dy)
            for (int dx = -reach; dx <= reach && !found; ++dx)
                found = isLabelBlue(page.pixelColor(static_cast<int>(p.x()) + dx, static_cast<int>(p.y()) + dy));
        blue += found ? 1 : 0;
    }
    return blue;
}

class FilmEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        freshWindow();
    }
    void freshWindow() {
        window_.reset();
        window_ = std::make_unique<QVFilmFrm>(viewer_, prompter_, FilmContext{});
        window_->show();
    }
    QVFilmFrm& w() { return *window_; }
    FilmBuffer& film() { return window_->film(); }
    QWidget* view() { return window_->FilmImg; }
    void add(int count) {
        for (int i = 0; i < count; ++i) w().FilmAddPicture(solidPicture(64, 64, pictureColour(w().FILMPOS())), 0);
    }
    void addGrey(int count) {
        for (int i = 0; i < count; ++i) w().FilmAddPicture(solidPicture(64, 64, kGrey), 0);
    }
    // The view point at a fraction of cell k of the page shown (the view shows the page 1:1
    // unless a test resizes the window).
    QPoint inCell(int k, double fx = 0.5, double fy = 0.5) {
        const QRect cell = cellRect(w().pageGeometry(), k);
        return QPoint(cell.x() + static_cast<int>(fx * cell.width()), cell.y() + static_cast<int>(fy * cell.height()));
    }
    QColor shownCell(int k) { return cellCentre(w().FilmImg->picture(), w().pageGeometry(), k); }
    void shiftDrag(QPoint from, QPoint to) {
        mousePress(view(), from, Qt::LeftButton, Qt::ShiftModifier);
        mouseMove(view(), (from + to) / 2, Qt::LeftButton, Qt::ShiftModifier);
        mouseMove(view(), to, Qt::LeftButton, Qt::ShiftModifier);
        mouseRelease(view(), to, Qt::LeftButton, Qt::ShiftModifier);
    }
    void ctrlClick(QPoint at) {
        mousePress(view(), at, Qt::LeftButton, Qt::ControlModifier);
        mouseRelease(view(), at, Qt::LeftButton, Qt::ControlModifier);
    }
    void drag(Qt::MouseButton button, QPoint from, std::initializer_list<QPoint> moves) {
        mousePress(view(), from, button);
        QPoint last = from;
        for (QPoint p : moves) mouseMove(view(), last = p, button);
        mouseRelease(view(), last, button);
    }

    ScriptedPrompter prompter_;
    ViewerState viewer_;
    std::unique_ptr<QVFilmFrm> window_;
};

TEST_F(FilmEditingTest, ShiftDragDrawsALabelWithItsTextOnThePictureItStartedOn) {
    addGrey(2);
    w().FilmSelBox->setCurrentIndex(0);  // one picture per page: cell 512 x 512 at (0, 128)
    const QPoint from(100, 300), to(300, 450);
    prompter_.texts = {QStringLiteral("Lesion")};
    mousePress(view(), from, Qt::LeftButton, Qt::ShiftModifier);
    mouseMove(view(), to, Qt::LeftButton, Qt::ShiftModifier);
    // The dotted rubber band on a copy of the page; nothing counted yet.
    const int dotted = bluePointsAlong(w().FilmImg->picture(), from, to, 0);
    EXPECT_GT(dotted, 10);
    EXPECT_LT(dotted, 45);
    EXPECT_EQ(film().IMGLABELCNT[1], 0);
    mouseRelease(view(), to, Qt::LeftButton, Qt::ShiftModifier);

    EXPECT_EQ(prompter_.questions, QStringList{QStringLiteral("Please Type in a Label Caption|Label Caption")});
    ASSERT_EQ(film().IMGLABELCNT[1], 1);
    EXPECT_EQ(film().IMGLABELTXT[1][0], QStringLiteral("Lesion"));
    EXPECT_EQ(film().OIMGLABELPT[1][0], QPoint(200, 344));  // label space: twice the page pixels in the cell
    EXPECT_EQ(film().EIMGLABELPT[1][0], QPoint(600, 644));
    const QImage page = w().FilmImg->picture();
    EXPECT_EQ(bluePointsAlong(page, from + QPoint(8, 6), to), 50);  // the line, past the dot at its start
    EXPECT_TRUE(isGrey(page.pixelColor(200, 330)));                   // off it
    int textPixels = 0;
    for (int y = to.y() + 2; y < to.y() + 20; ++y)
        for (int x = to.x() + 3; x < to.x() + 40; ++x) textPixels += isLabelBlue(page.pixelColor(x, y)) ? 1 : 0;
    EXPECT_GT(textPixels, 10);

    // A cancelled text adds none, and the page loses the rubber band.
    prompter_.texts = {std::nullopt};
    shiftDrag(QPoint(100, 500), QPoint(400, 500));
    EXPECT_EQ(film().IMGLABELCNT[1], 1);
    EXPECT_EQ(bluePointsAlong(w().FilmImg->picture(), QPoint(100, 500), QPoint(400, 500)), 0);

    // The 256th label is refused.
    film().IMGLABELCNT[1] = 255;
    shiftDrag(QPoint(100, 500), QPoint(400, 500));
    EXPECT_EQ(prompter_.messages, QStringList{QStringLiteral("No Label Left !")});
    EXPECT_EQ(film().IMGLABELCNT[1], 255);
    film().IMGLABELCNT[1] = 1;

    // On a zoomed picture a Shift-click only resets it and asks nothing.
    film().FILMZOOMBUFFER[1] = 1.5f;
    film().FILMPANBUFFER[1] = QPoint(4, 0);
    const qsizetype asked = prompter_.questions.size();
    shiftDrag(QPoint(100, 500), QPoint(400, 500));
    EXPECT_FALSE(film().isTransformed(1));
    EXPECT_EQ(prompter_.questions.size(), asked);
    EXPECT_EQ(film().IMGLABELCNT[1], 1);

    // A label dragged into the next cell stays with the picture it started on.
    w().FilmSelBox->setCurrentIndex(kDefaultFilmLayout);  // cells of 256 from (0, 0)
    prompter_.texts = {QStringLiteral("Across")};
    shiftDrag(QPoint(100, 100), QPoint(356, 100));
    EXPECT_EQ(film().IMGLABELCNT[0], 1);
    EXPECT_EQ(film().IMGLABELCNT[1], 1);
    EXPECT_EQ(film().OIMGLABELPT[0][0], QPoint(400, 400));
    EXPECT_EQ(film().EIMGLABELPT[0][0], QPoint(1424, 400));
}

TEST_F(FilmEditingTest, CtrlClickNearALabelsStartAsksToDeleteIt) {
    addGrey(1);
    // Picture 0 in the six-image layout: label point (400, 400) is page pixel (100, 100).
    film().IMGLABELTXT[0][0] = QStringLiteral("Mark");
    film().OIMGLABELPT[0][0] = QPoint(400, 400);
    film().EIMGLABELPT[0][0] = QPoint(600, 500);
    film().IMGLABELCNT[0] = 1;
    w().filmrefresh();
    struct Case {
        QPoint offset;
        bool asked;
    };
    for (const Case& c : {Case{{5, 0}, true}, Case{{-5, 5}, true}, Case{{6, 0}, false}, Case{{0, -6}, false}}) {
        SCOPED_TRACE(testing::Message() << c.offset.x() << "," << c.offset.y());
        prompter_.questions.clear();
        prompter_.answers = {false};
        ctrlClick(QPoint(100, 100) + c.offset);
        EXPECT_EQ(prompter_.questions,
                  c.asked ? QStringList{QStringLiteral("Label Deletion|Do you want to delete the Label: Mark ?")}
                          : QStringList{});
    }
    EXPECT_EQ(film().IMGLABELTXT[0][0], QStringLiteral("Mark"));
    prompter_.answers = {true};
    ctrlClick(QPoint(105, 100));
    EXPECT_TRUE(film().IMGLABELTXT[0][0].isEmpty());
    EXPECT_EQ(film().OIMGLABELPT[0][0], QPoint(0, 0));
    EXPECT_EQ(film().EIMGLABELPT[0][0], QPoint(0, 0));
    EXPECT_EQ(film().IMGLABELCNT[0], 1);
}

TEST_F(FilmEditingTest, CtrlClickDeletesThePictureAndTheOthersMoveUpWithAllTheyHold) {
    add(7);
    for (int i = 3; i < 7; ++i) {
        film().FILMZOOMBUFFER[i] = 1.0f + 0.1f * i;
        film().FILMROTBUFFER[i] = 10.0f * i;
        film().FILMPANBUFFER[i] = QPoint(i, -i);
        film().IMGLABELTXT[i][0] = QStringLiteral("L%1").arg(i);
        film().IMGLABELCNT[i] = 1;
    }
    w().SelImgClearMn->trigger();
    EXPECT_EQ(w().FilmClearMn->defaultAction(), w().SelImgClearMn);
    w().FilmScb->setValue(0);
    prompter_.answers = {true};
    ctrlClick(inCell(2));
    EXPECT_EQ(prompter_.questions, QStringList{QStringLiteral("Image Deletion|Do you want to delete the selected Image n° 3 ?")});
    ASSERT_EQ(w().FILMPOS(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(film().BGRAFILMBUFFER[i].pixelColor(0, 0), pictureColour(i < 2 ? i : i + 1)) << i;
    for (int i = 2; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(film().FILMZOOMBUFFER[i], 1.0f + 0.1f * (i + 1));
        EXPECT_FLOAT_EQ(film().FILMROTBUFFER[i], 10.0f * (i + 1));
        EXPECT_EQ(film().FILMPANBUFFER[i], QPoint(i + 1, -(i + 1)));
        EXPECT_EQ(film().IMGLABELTXT[i][0], QStringLiteral("L%1").arg(i + 1));
    }
    EXPECT_TRUE(film().BGRAFILMBUFFER[6].isNull());
    EXPECT_FALSE(film().isTransformed(6));
    EXPECT_EQ(film().IMGLABELCNT[6], 0);
    EXPECT_EQ(w().FilmScb->value(), 0);
    EXPECT_EQ(w().FilmScb->maximum(), 0);

    // A Ctrl-click on a cell without a picture deletes nothing and asks nothing.
    w().FilmSelBox->setCurrentIndex(4);  // nine per page: cells 6 to 8 are empty
    prompter_.questions.clear();
    ctrlClick(inCell(7));
    EXPECT_TRUE(prompter_.questions.isEmpty());
    EXPECT_EQ(w().FILMPOS(), 6);
}

TEST_F(FilmEditingTest, TheDeleteButtonsAskFirstThenRemovePicturesOrLabels) {
    struct Case {
        const char* name;
        int pictures, page;
        bool wholeFilm, yes;
        std::vector<int> left;  // former indices of the pictures left
    };
    const std::vector<int> none;
    std::vector<int> firstSix{0, 1, 2, 3, 4, 5}, lastEight{6, 7, 8, 9, 10, 11, 12, 13}, allSeven{0, 1, 2, 3, 4, 5, 6};
    const Case cases[] = {
        {"last page of 7", 7, 1, false, true, firstSix},
        {"first page of 14", 14, 0, false, true, lastEight},
        {"answered No", 7, 1, false, false, allSeven},
        {"all films", 14, 1, true, true, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        add(c.pictures);
        (c.wholeFilm ? w().AllFilmClearMn : w().PageFilmClearMn)->trigger();
        w().FilmScb->setValue(c.page);
        prompter_.questions.clear();
        prompter_.answers = {c.yes};
        w().FilmClearBtn->click();
        EXPECT_EQ(prompter_.questions, QStringList{(c.wholeFilm ? QStringLiteral("Delete All Films")
                                                                : QStringLiteral("Delete Current Page")) +
                                                   QStringLiteral("|Are you Sure ?")});
        ASSERT_EQ(w().FILMPOS(), static_cast<int>(c.left.size()));
        for (std::size_t i = 0; i < c.left.size(); ++i)
            EXPECT_EQ(film().BGRAFILMBUFFER[i].pixelColor(0, 0), pictureColour(c.left[i])) << i;
        for (std::size_t i = c.left.size(); i < 14; ++i) EXPECT_TRUE(film().BGRAFILMBUFFER[i].isNull()) << i;
        EXPECT_EQ(w().FilmScb->value(), c.yes ? 0 : c.page);
    }
    // After "Delete All Films" the page is blank and the pointer selects nothing until the next
    // refresh.
    EXPECT_TRUE(w().FilmImg->picture().isNull());
    mouseMove(view(), QPoint(100, 100), Qt::NoButton);
    EXPECT_EQ(w().editor().editing().CURFPOS, -1);

    // Labels: those of the page shown, or all of them; the counts stay.
    freshWindow();
    add(14);
    for (int i : {0, 7}) {
        film().IMGLABELTXT[i][0] = QStringLiteral("x");
        film().OIMGLABELPT[i][0] = QPoint(9, 9);
        film().IMGLABELCNT[i] = 1;
    }
    w().PageAnotMn->trigger();
    w().FilmScb->setValue(1);
    prompter_.answers = {true};
    w().FAnotBtn->click();
    EXPECT_EQ(prompter_.questions.last(), QStringLiteral("Labels Deletion|Do you want to delete all Page Labels ?"));
    EXPECT_TRUE(film().IMGLABELTXT[7][0].isEmpty());
    EXPECT_EQ(film().OIMGLABELPT[7][0], QPoint(0, 0));
    EXPECT_EQ(film().IMGLABELTXT[0][0], QStringLiteral("x"));
    w().AllAnotMn->trigger();
    prompter_.answers = {true};
    w().FAnotBtn->click();
    EXPECT_EQ(prompter_.questions.last(), QStringLiteral("Labels Deletion|Do you want to delete all Labels ?"));
    EXPECT_TRUE(film().IMGLABELTXT[0][0].isEmpty());
    EXPECT_EQ(film().IMGLABELCNT[0], 1);
    EXPECT_EQ(film().IMGLABELCNT[7], 1);
}

TEST_F(FilmEditingTest, StripDragsZoomAndTurnByOneStepPerMoveAndAMiddleDragPans) {
    add(3);
    // Left strip, six-image layout: every picture and the next free slot, 0.05 per move.
    drag(Qt::RightButton, QPoint(10, 300), {QPoint(10, 301), QPoint(10, 400), QPoint(10, 350)});
    for (int i = 0; i <= 3; ++i) EXPECT_NEAR(film().FILMZOOMBUFFER[i], 0.95f, 1e-5) << i;
    add(1);
    EXPECT_NEAR(film().FILMZOOMBUFFER[3], 0.95f, 1e-5);

    // The zoom stops at 0.05.
    std::vector<QPoint> down;
    for (int y = 100; y < 140; ++y) down.push_back(QPoint(10, y));
    mousePress(view(), QPoint(10, 99), Qt::RightButton);
    for (QPoint p : down) mouseMove(view(), p, Qt::RightButton);
    mouseRelease(view(), down.back(), Qt::RightButton);
    EXPECT_FLOAT_EQ(film().FILMZOOMBUFFER[0], 0.05f);

    // Top strip: one degree per move.
    drag(Qt::RightButton, QPoint(100, 10), {QPoint(110, 10), QPoint(190, 10), QPoint(150, 10)});
    for (int i = 0; i <= 4; ++i) EXPECT_FLOAT_EQ(film().FILMROTBUFFER[i], 1.0f) << i;

    // A middle drag sets the pan to its displacement; the next drag replaces it.
    drag(Qt::MiddleButton, QPoint(200, 300), {QPoint(220, 290)});
    EXPECT_EQ(film().FILMPANBUFFER[2], QPoint(20, -10));
    drag(Qt::MiddleButton, QPoint(100, 100), {QPoint(103, 100)});
    EXPECT_EQ(film().FILMPANBUFFER[2], QPoint(3, 0));

    // One-image layout: only the picture shown changes.
    w().FilmSelBox->setCurrentIndex(0);
    ASSERT_EQ(w().FilmScb->value(), 3);
    drag(Qt::RightButton, QPoint(10, 300), {QPoint(10, 290)});
    EXPECT_FLOAT_EQ(film().FILMZOOMBUFFER[2], 0.05f);
    EXPECT_FLOAT_EQ(film().FILMZOOMBUFFER[3], 0.1f);
    EXPECT_FLOAT_EQ(film().FILMZOOMBUFFER[4], 0.05f);
    // A top-strip drag turns it though the strip lies in the page's margin.
    drag(Qt::RightButton, QPoint(100, 10), {QPoint(90, 10)});
    EXPECT_FLOAT_EQ(film().FILMROTBUFFER[3], 0.0f);
    EXPECT_FLOAT_EQ(film().FILMROTBUFFER[2], 1.0f);
}

// Four zoom steps in and four out bring the pictures back to exactly zoom 1: untouched again, so
// the first Ctrl-click on one asks to delete it rather than only resetting it.
TEST_F(FilmEditingTest, ZoomStepsThatCancelOutLeaveThePicturesUntouched) {
    add(3);
    drag(Qt::RightButton, QPoint(10, 300),
         {QPoint(10, 299), QPoint(10, 298), QPoint(10, 297), QPoint(10, 296), QPoint(10, 297), QPoint(10, 298),
          QPoint(10, 299), QPoint(10, 300)});
    for (int i = 0; i <= 3; ++i) {
        EXPECT_EQ(film().FILMZOOMBUFFER[i], 1.0f) << i;
        EXPECT_FALSE(film().isTransformed(i)) << i;
    }
    w().SelImgClearMn->trigger();
    w().FilmScb->setValue(0);
    prompter_.answers = {false};
    ctrlClick(inCell(2));
    EXPECT_EQ(prompter_.questions, QStringList{QStringLiteral("Image Deletion|Do you want to delete the selected Image n° 3 ?")});
}

TEST_F(FilmEditingTest, DoubleClickShowsThePictureAloneAndReturnsAndMarginsSelectNothing) {
    add(8);
    w().FilmScb->setValue(0);
    mouseMove(view(), inCell(3), Qt::NoButton);
    EXPECT_EQ(w().editor().editing().CURFPOS, 3);
    mouseDoubleClick(view(), inCell(3), Qt::LeftButton);
    EXPECT_EQ(w().FilmSelBox->currentIndex(), 0);
    EXPECT_EQ(w().FilmScb->value(), 3);
    EXPECT_EQ(shownCell(0), pictureColour(3));
    mouseDoubleClick(view(), QPoint(256, 384), Qt::LeftButton);
    EXPECT_EQ(w().FilmSelBox->currentIndex(), kDefaultFilmLayout);
    EXPECT_EQ(w().FilmScb->value(), 0);

    // Margins and the outside of the grid select nothing, so a Ctrl-click there deletes nothing.
    w().SelImgClearMn->trigger();
    struct Case {
        int layout;
        QPoint at;
    };
    for (const Case& c : {Case{0, {256, 60}}, Case{0, {256, 700}}, Case{4, {0, 300}}, Case{4, {300, 100}}}) {
        SCOPED_TRACE(testing::Message() << c.layout << " " << c.at.x() << "," << c.at.y());
        w().FilmSelBox->setCurrentIndex(c.layout);
        mouseMove(view(), inCell(0), Qt::NoButton);
        ASSERT_GE(w().editor().editing().CURFPOS, 0);
        mouseMove(view(), c.at, Qt::NoButton);
        EXPECT_EQ(w().editor().editing().CURFPOS, -1);
        ctrlClick(c.at);
        EXPECT_TRUE(prompter_.questions.isEmpty());
    }

    // A larger window shows the page larger: the pointer is mapped through it.
    w().FilmSelBox->setCurrentIndex(kDefaultFilmLayout);
    w().resize(1024, 1536 + 96 + 20);
    ASSERT_EQ(w().FilmImg->pictureRect(), QRect(0, 0, 1024, 1536));
    mouseMove(view(), QPoint(2 * 300, 2 * 600), Qt::NoButton);
    EXPECT_EQ(w().editor().editing().CURFPOS, w().FilmScb->value() * 6 + 5);
}

}  // namespace
