// The main window's layout at given window sizes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>

#include <vector>

#include "manager/window/ManagerWindow.h"
#include "support/ManagerTestSupport.h"

using namespace qv;
using namespace qv::test;

namespace {

// The main window shown on a fresh installation.
class LayoutTest : public testing::Test {
protected:
    // Runs before the first fixture is built, because the window is a member and Qt allows no
    // widget before the application object exists.
    static void SetUpTestSuite() { ensureApplication(); }
    LayoutTest() { window.show(); }
    TempInstall install;
    ScriptedPrompter prompter;
    bool HRFASTDISPSTATE = false;
    // Declared last because it is built from the members above; it is therefore also destroyed
    // before them.
    ManagerWindow window{install.app, install.home, prompter, HRFASTDISPSTATE};
};

// One window size with the places expected at it. Rectangles are relative to each widget's parent,
// and logoTop is the logo panel's y.
struct Expected {
    int width, height;
    bool nodesPage;
    QRect globalGrid, seriesGrid, console, preview, sliceBar, buttonRow;
    int buttonWidth;
    int logoTop;
};

// The stacked parts are 8 pixels apart: at height 701 the grid height is 237.5, rounded to 238, so
// the series grid starts at 246 and the console at 492. Height 703 gives 238.5, which also becomes
// 238, so the two cases together pin the rounding. Console, preview and slice bar share the grids'
// width: 544 + 170 + 16 = 730.
TEST_F(LayoutTest, ControlsFollowTheWindowSize) {

    // The page control is 270 wide and 560 high, the logo panel 120 high, the console 170
    // high, the preview 170 square and its slice bar 16 wide, the button row 40 high and the
    // remote-nodes page 300 wide. Grid height: (H - 170 - 40 - 16) / 2, halves to even.
    const Expected cases[] = {
        {1000, 701, false, {270, 0, 730, 238}, {270, 246, 730, 238}, {270, 492, 544, 170}, {814, 492, 170, 170},
         {984, 492, 16, 170}, {270, 662, 730, 40}, 89, 581},
        {1000, 703, false, {270, 0, 730, 238}, {270, 246, 730, 238}, {270, 492, 544, 170}, {814, 492, 170, 170},
         {984, 492, 16, 170}, {270, 662, 730, 40}, 89, 583},
        {1300, 800, true, {270, 0, 730, 287}, {270, 295, 730, 287}, {270, 590, 544, 170}, {814, 590, 170, 170},
         {984, 590, 16, 170}, {270, 760, 730, 40}, 89, 680},
        {1038, 600, false, {270, 0, 768, 187}, {270, 195, 768, 187}, {270, 390, 582, 170}, {852, 390, 170, 170},
         {1022, 390, 16, 170}, {270, 560, 768, 40}, 94, 0},
    };
    auto* nodesPage = window.findChild<QTabWidget*>(QStringLiteral("FilesPageCtrl"));
    auto* logo = window.findChild<QWidget*>(QStringLiteral("Panel1"));
    for (const Expected& e : cases) {
        SCOPED_TRACE(testing::Message() << e.width << "x" << e.height);
        // Set before the resize, so that the new layout already leaves room for the page: 1300 -
        // 270 - 300 = 730 for the grids.
        nodesPage->setVisible(e.nodesPage);
        // Takes away the place left by the case before. The logo is expected at the bottom, 701 -
        // 120 = 581, but at 0 in the 600 high window, where 480 would lie over the 560 high page
        // control.
        logo->move(0, 0);
        window.resize(e.width, e.height);
        QApplication::processEvents();
        auto geometry = [&](const char* name) { return window.findChild<QWidget*>(QLatin1String(name))->geometry(); };
        EXPECT_EQ(geometry("GlobalGrid"), e.globalGrid);
        EXPECT_EQ(geometry("SeriesGrid"), e.seriesGrid);
        EXPECT_EQ(geometry("OutputMem"), e.console);
        EXPECT_EQ(geometry("DispImg"), e.preview);
        EXPECT_EQ(geometry("ImageScb"), e.sliceBar);
        EXPECT_EQ(geometry("LowPanel"), e.buttonRow);
        EXPECT_EQ(logo->y(), e.logoTop);
        const QRect nodes = nodesPage->geometry();
        EXPECT_EQ(nodes.height(), e.height);
        if (e.nodesPage) {
            EXPECT_EQ(nodes.left(), 1000);
        }

        // Walks the row from the left with a gap of 2: buttons of 89 start at 0, 91, 182 and so
        // on, and the eighth ends at 726 of 730.
        int left = 0;
        for (const char* name : {"SettingsBtn", "DcmRetrieveBtn", "PatSendBtn", "PatDelBtn", "ReIndexdbBtn", "ClearBtn",
                                 "AnonymBtn", "ExitBtn"}) {
            const QRect button = window.findChild<QPushButton*>(QLatin1String(name))->geometry();
            EXPECT_EQ(button.left(), left) << name;
            EXPECT_EQ(button.width(), e.buttonWidth) << name;
            left += e.buttonWidth + 2;
        }
        const int treeHeight = window.findChild<QWidget*>(QStringLiteral("DcmTreeView"))->height();
        // With grids of 238 the tree is 456 high and the label below it starts at 480.
        EXPECT_EQ(treeHeight, 2 * e.globalGrid.height() - 20);
        EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("SNameLbl"))->y(), treeHeight + 24);
    }
}

// The room a line edit gives its text: its contents less the frame and the edit's own margins.
int textRoom(const QLineEdit& edit) {
    QStyleOptionFrame frame;
    frame.initFrom(&edit);
    // initFrom does not fill in the frame's line width, and the style subtracts that width to find
    // the contents; left at 0, the room would come out too large.
    frame.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, &edit);
    const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &frame, &edit);
    const QMargins margins = edit.textMargins();
    return contents.width() - margins.left() - margins.right() - 4;  // 2 pixels a side
}

// Every button and caption field of the "Visualize", "Compute" and "Process" pages shows whole:
// inside its page, clear of the others, and each caption's text fits its field.
TEST_F(LayoutTest, EveryPageShowsItsControlsWholeAndApart) {
    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("MainPageCtrl"));
    ASSERT_EQ(pages->count(), 3);
    for (int i = 0; i < pages->count(); ++i) {
        // Each page is made current and its events are processed before measuring, so that its
        // geometry is settled.
        pages->setCurrentIndex(i);
        QApplication::processEvents();
        QWidget* page = pages->widget(i);
        SCOPED_TRACE(pages->tabText(i).toStdString());
        ASSERT_FALSE(page->rect().isEmpty());
        std::vector<QWidget*> shown;
        // Only direct children are taken: their rectangles share the page's coordinates, while
        // those of deeper widgets are relative to other parents.
        for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (control->isVisibleTo(page)) shown.push_back(control);
        // Fixes how many controls are measured, so the checks below cannot pass by finding none.
        EXPECT_EQ(shown.size(), i == 0 ? 3u : 20u);
        for (size_t a = 0; a < shown.size(); ++a) {
            const QRect r = shown[a]->geometry();
            EXPECT_TRUE(page->rect().contains(r)) << shown[a]->objectName().toStdString() << " at "
                                                  << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
                                                  << " on a page of " << page->width() << "x" << page->height();
            // Starting at a + 1 compares each pair once. Rectangles that merely touch do not
            // intersect.
            for (size_t b = a + 1; b < shown.size(); ++b)
                EXPECT_FALSE(r.intersects(shown[b]->geometry()))
                    << shown[a]->objectName().toStdString() << " and " << shown[b]->objectName().toStdString();
            if (const auto* caption = qobject_cast<const QLineEdit*>(shown[a]))
                EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), textRoom(*caption))
                    << caption->text().toStdString();
        }
    }
    // The last page is current by now, so isVisible would be false here; isVisibleTo asks only
    // whether the button would show along with its page.
    EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("BitBtn1"))->isVisibleTo(pages->widget(0)));
}

}  // namespace
