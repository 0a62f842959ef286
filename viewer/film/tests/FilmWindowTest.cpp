// The filming window: its controls, captures appended page after page up to the 999th, the
// layout box and the page scrollbar, and showing and hiding with the audit lines.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <memory>

#include "support/FilmFixtures.h"
#include "support/ManagerTestSupport.h"
#include "viewer/ViewportImage.h"
#include "viewer/film/QVFilmFrm.h"

using namespace qv;
using namespace qv::test;

namespace {

// Each test gets a fresh filming window wired to members it can inspect: audit lines collect in
// log_, messages in prompter_, and the selection is read from selection_ on demand. Tests feed it
// captures through FilmAddPicture or write its film buffer directly, then move the layout box or
// scrollbar. They judge the result by the colour at the centre of a cell on the page picture, so
// the path from film buffer to display is covered. Every capture has a colour derived from its
// index, which tells a wrong page or a shifted cell apart.
class FilmWindowTest : public ::testing::Test {
protected:
    // The application object has to exist before the window, because Qt cannot construct a widget
    // without one. The two lambdas capture the fixture itself, so they read and write the members
    // as they are at the moment of the call, and a test may change selection_ after the window is
    // built.
    void SetUp() override {
        ensureApplication();
        FilmContext context;
        context.HOMEDIR = install_.home;
        context.stagingFolder = install_.root.path() + QStringLiteral("/staging/");
        context.writelog = [this](const QString& message) { log_ << message; };
        context.selection = [this] { return selection_; };
        window_ = std::make_unique<QVFilmFrm>(viewer_, prompter_, context);
    }
    // The colour is taken from FILMPOS before the capture is appended, so the picture at index i
    // carries pictureColour(i) even when add is called more than once.
    void add(int count) {
        for (int i = 0; i < count; ++i) window_->FilmAddPicture(solidPicture(16, 16, pictureColour(window_->FILMPOS())), 0);
    }
    QImage shownPage() const { return window_->FilmImg->picture(); }
    // The cell is located with the window's current page geometry, so k counts cells of whichever
    // layout is selected now and refers to the page now shown.
    QColor shownCell(int k) const { return cellCentre(shownPage(), window_->pageGeometry(), k); }

    TempInstall install_;
    ScriptedPrompter prompter_;
    ViewerState viewer_;
    QStringList log_;
    FilmingSelection selection_;
    // Declared last so that it is destroyed first: the window's callbacks write to log_ and read
    // selection_, which must outlive it.
    std::unique_ptr<QVFilmFrm> window_;
};

TEST_F(FilmWindowTest, CreatedAsAToolWindowWithItsControlsAndABlackSixImagePage) {
    QVFilmFrm& w = *window_;
    EXPECT_EQ(w.objectName(), QStringLiteral("QVFilmFrm"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Filming"));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.size(), QSize(512, 884));
    EXPECT_EQ(w.FilmPanel->geometry(), QRect(0, 0, 512, 768));
    EXPECT_EQ(w.FilmImg->size(), QSize(512, 768));
    EXPECT_EQ(w.FilmSelBox->geometry(), QRect(0, 768, 114, 20));
    EXPECT_EQ(w.FilmScb->x(), 118);
    EXPECT_EQ(w.FilmScb->width(), 512 - 114 - 8);
    EXPECT_EQ(w.FLowPanel->geometry(), QRect(0, 792, 512, 96));
    const QToolButton* buttons[] = {w.FilmClearBtn, w.FAnotBtn, w.FSaveBtn, w.FPrintBtn, w.FSendBtn, w.FCloseBtn};
    // The six buttons stand side by side from x = 16: the last, b = 5, starts at 416 and ends at
    // 496, inside the 512 wide panel.
    for (int b = 0; b < 6; ++b) EXPECT_EQ(buttons[b]->geometry(), QRect(16 + 80 * b, 8, 80, 80)) << b;
    EXPECT_EQ(w.FSaveBtn->toolTip(), QStringLiteral("Save Film as Picture"));
    EXPECT_EQ(w.FSendBtn->toolTip(), QStringLiteral("Import Films to DataBase"));

    ASSERT_EQ(w.FilmSelBox->count(), 9);
    EXPECT_EQ(w.FilmSelBox->currentText(), QStringLiteral("6 Img (2x3)"));
    EXPECT_EQ(w.FilmSelBox->itemText(8), QStringLiteral("24 Img (4x6)"));
    EXPECT_TRUE(w.AllFilmClearMn->isChecked());
    EXPECT_EQ(w.FilmClearMn->defaultAction(), w.AllFilmClearMn);
    EXPECT_TRUE(w.SelAnotMn->isChecked());
    EXPECT_EQ(w.FAnotMn->defaultAction(), w.SelAnotMn);
    EXPECT_EQ(w.FilmClearBtn->menu(), w.FilmClearMn);

    // An empty film still has one page, so the scrollbar range is 0 to 0 and a full-size black
    // page is shown.
    EXPECT_EQ(w.FilmScb->minimum(), 0);
    EXPECT_EQ(w.FilmScb->maximum(), 0);
    EXPECT_EQ(shownPage().size(), QSize(512, 768));
    for (int k = 0; k < 6; ++k) EXPECT_EQ(shownCell(k), QColor(Qt::black)) << k;

    // Qt holds back the resize event of a hidden widget until it is shown, so the window is shown
    // before its new geometry is read.
    w.show();
    w.resize(600, 1000);
    EXPECT_EQ(w.FilmPanel->geometry(), QRect(0, 0, 600, 1000 - 96 - 20));
    // Widths scale by 600/512 in whole numbers, multiplying before dividing: 600 * 114 / 512 is
    // 133, and a button becomes 93 wide, which puts the third at x = 16 + 2 * 93 = 202. Heights
    // stay fixed, and the film panel takes what the lower rows leave, 1000 - 96 - 20 = 884.
    EXPECT_EQ(w.FilmSelBox->width(), 600 * 114 / 512);
    EXPECT_EQ(w.FSaveBtn->geometry(), QRect(16 + 2 * (600 * 80 / 512), 8, 600 * 80 / 512, 80));
}

TEST_F(FilmWindowTest, CapturesFillPagesAndTheLayoutBoxShowsTheLastPage) {
    add(7);
    QVFilmFrm& w = *window_;
    EXPECT_EQ(w.FILMPOS(), 7);
    EXPECT_EQ(w.FilmScb->maximum(), 1);
    // The seventh capture opens page 1 of the six-image layout and the window follows it there, so
    // cell 0 shows picture 6 and the other five cells stay black.
    EXPECT_EQ(w.FilmScb->value(), 1);
    EXPECT_EQ(shownCell(0), pictureColour(6));
    for (int k = 1; k < 6; ++k) EXPECT_EQ(shownCell(k), QColor(Qt::black)) << k;
    w.FilmScb->setValue(0);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(shownCell(k), pictureColour(k)) << k;

    struct Case {
        int layout;
        int lastPage;
        int firstShown;  // picture in cell 0 of the last page
    };
    // With seven pictures the last page is 6 / perPage rounded down, and its first picture is that
    // page times perPage: four per page gives page 1 starting at picture 4, and 24 per page gives
    // page 0. The scrollbar was left at 0 above, so the first case also proves that a layout
    // change jumps to the last page.
    for (const Case& c : {Case{0, 6, 6}, Case{2, 1, 4}, Case{8, 0, 0}}) {
        SCOPED_TRACE(c.layout);
        w.FilmSelBox->setCurrentIndex(c.layout);
        EXPECT_EQ(w.film().FILMIMGNB, kFilmLayouts[c.layout].FILMIMGNB);
        EXPECT_EQ(w.FilmScb->maximum(), c.lastPage);
        EXPECT_EQ(w.FilmScb->value(), c.lastPage);
        EXPECT_EQ(shownCell(0), pictureColour(c.firstShown));
    }
    EXPECT_TRUE(prompter_.messages.isEmpty());
}

TEST_F(FilmWindowTest, The999thCaptureIsKeptWithTheMessageAndTheNextIsRefused) {
    FilmBuffer& film = window_->film();
    // The first 998 pictures go straight into the buffer, so only the captures around the limit
    // pass through FilmAddPicture. FILMPOS is both the count and the next free index, and has to
    // be set to match.
    for (int i = 0; i < 998; ++i) film.BGRAFILMBUFFER[i] = solidPicture(4, 4, pictureColour(i));
    film.FILMPOS = 998;
    viewer_.VISUALVOL[2].LOADEDSTATE = true;
    viewer_.VISUALVOL[2].PNAME = "DOE^JANE";
    window_->FilmAddPicture(solidPicture(4, 4, pictureColour(998)), 2);
    EXPECT_EQ(window_->FILMPOS(), 999);
    // The message comes with the capture that takes the last place, not just with the one refused
    // after it, so one message here does not mean that the picture was lost.
    EXPECT_EQ(prompter_.messages, QStringList{QStringLiteral("No Film Left !")});
    EXPECT_EQ(film.sourceIdentity[998].PNAME, "DOE^JANE");
    // The capture keeps the identity of its source slot but not the slot's DATA.
    EXPECT_TRUE(film.sourceIdentity[998].DATA.empty());

    window_->FilmAddPicture(solidPicture(4, 4, Qt::white), 2);
    EXPECT_EQ(window_->FILMPOS(), 999);
    EXPECT_EQ(prompter_.messages.size(), 2);
    EXPECT_EQ(prompter_.messages.last(), QStringLiteral("No Film Left !"));
    EXPECT_TRUE(film.BGRAFILMBUFFER[999].isNull());

    window_->FilmSelBox->setCurrentIndex(8);
    // The last picture, 998, falls on page 998 / 24 = 41. That page starts at picture 984, so its
    // first 15 cells are filled and the remaining nine are black.
    EXPECT_EQ(window_->FilmScb->value(), 41);
    for (int k = 0; k < 24; ++k) {
        const int i = 41 * 24 + k;
        EXPECT_EQ(shownCell(k), i < 999 ? pictureColour(i) : QColor(Qt::black)) << i;
    }
}

TEST_F(FilmWindowTest, ShowingAndHidingWriteTheAuditLines) {
    selection_ = {QStringLiteral("DOE^JOHN"), 7};
    window_->showOrHideFilming();
    EXPECT_TRUE(window_->isVisible());
    // The selection changes between the two calls, so the closing line proves that it is read
    // again at that time and not remembered from the opening.
    selection_ = {QStringLiteral("ROE^RICHARD"), 12};
    window_->showOrHideFilming();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(log_, (QStringList{QStringLiteral("Opening Filming with DOE^JOHN / 7"),
                                 QStringLiteral("Closing Filming for ROE^RICHARD / 12")}));
    // The window's own close button hides it without a line.
    window_->show();
    window_->FCloseBtn->click();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(log_.size(), 2);
}

}  // namespace
