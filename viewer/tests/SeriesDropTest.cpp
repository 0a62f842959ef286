// Drops onto the viewer's viewports over the program's real windows and store: series lines of
// the viewer's list let go over an image or a 3D view, rows of the main window's series grid
// released over the viewer, and a left gesture on one viewport released over another's image,
// which fuses the two.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSignalSpy>
#include <QToolButton>

#include "manager/window/StoreGrid.h"
#include "support/MouseEvents.h"
#include "support/ProgramWindows.h"
#include "support/RecordingGpuViews.h"
#include "viewer/SeriesList.h"
#include "viewer/SharedMenu.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportMouse.h"
#include "viewer/ViewportPanel.h"

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kRigid = 2;
const std::vector<int> kEveryViewport{0, 1, 2, 3, 4, 5, 6, 7};

std::vector<std::string> localPaths(const QStringList& files) {
    std::vector<std::string> paths;
    for (const QString& f : files) paths.push_back(QFile::encodeName(f).toStdString());
    return paths;
}

class SeriesDropTest : public ProgramWindowsTest {
protected:
    void TearDown() override { viewer().setGpuViews(nullptr); }

    SeriesList& list() { return *viewer().findChild<SeriesList*>(QStringLiteral("VisualLst")); }
    StoreGrid& seriesGrid() { return *main().findChild<StoreGrid*>(QStringLiteral("SeriesGrid")); }
    ViewportPanel& panel(int k) { return viewer().viewport(k); }
    ViewportImage* image(int k) { return panel(k).VisualImg; }
    const SliceSlider& slider(int k) { return *panel(k).VimgSld; }
    // The series name of viewport k's slot, without the header's padding.
    std::string seriesIn(int k) { return QString::fromStdString(state().VISUALVOL[k].SERNAME).trimmed().toStdString(); }
    // A click on row 0 of the main window's series grid, which chooses that series.
    void clickFirstSeriesRow() {
        seriesGrid().selectionModel()->select(seriesGrid().model()->index(0, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit seriesGrid().rowChosen(0);
    }

    // A left press on line i of the list, which prepares its series and starts its drag.
    void pressLine(int i) {
        mousePress(list().viewport(), list().visualItemRect(list().item(i)).center(), Qt::LeftButton);
    }
    // A series line let go over the middle of a control; whether the control took it.
    static bool dropLine(QWidget* target) { return dropOnto(target, kSeriesDragMimeType); }
    // A left press in the middle of viewport k's image, a move and the release over the middle
    // of `over`, all seen by the pressed image as the toolkit delivers them.
    void leftGesture(int k, QWidget* over, Qt::KeyboardModifiers keys = {}) {
        QWidget* from = image(k);
        const QPoint end = from->mapFromGlobal(over->mapToGlobal(over->rect().center()));
        mousePress(from, from->rect().center(), Qt::LeftButton, keys);
        mouseMove(from, end, Qt::LeftButton, keys);
        mouseRelease(from, end, Qt::LeftButton, keys);
    }
    // The main window's series grid: row 0 clicked, dragged and let go at a screen point.
    void releaseGridRowAt(QPoint global) {
        QWidget* rows = seriesGrid().viewport();
        mousePress(rows, seriesGrid().visualRect(seriesGrid().model()->index(0, 0)).center(), Qt::LeftButton);
        mouseRelease(rows, rows->mapFromGlobal(global), Qt::LeftButton);
    }
    // A right click on viewport k's mode button, then the item.
    void chooseMode(int k, const char* item) {
        auto& menu = *viewer().findChild<SharedMenu*>(QStringLiteral("MIPMINMPRMn"));
        emit panel(k).VPModeBtn->customContextMenuRequested(QPoint(4, 4));
        auto* action = menu.findChild<QAction*>(QLatin1String(item));
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
        menu.hide();
    }
    // The viewports drawn since the last call, in order.
    static std::vector<int> takeRenders(QSignalSpy& spy) {
        std::vector<int> order;
        for (const QList<QVariant>& call : spy) order.push_back(call.at(0).toInt());
        spy.clear();
        return order;
    }
    static std::vector<int> lastEight(const std::vector<int>& order) {
        return order.size() < 8 ? order : std::vector<int>(order.end() - 8, order.end());
    }
    void expectNoMessage() {
        EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
    }

    RecordingGpuViews gpu_;
};

TEST_F(SeriesDropTest, ListLinesDroppedOnImagesShowTheirSeriesAndLoadItOnce) {
    storeSeries({{"ANN", "SEVEN", 1, 7}, {"ANN", "TEN", 2, 10}});
    choosePatient(QStringLiteral("ANN"));
    ASSERT_EQ(list().count(), 2);
    QSignalSpy renders(&viewer(), &VisualFrm::rendered);

    // No series chosen yet: the drop changes nothing and draws nothing.
    EXPECT_TRUE(dropLine(image(3)));
    EXPECT_TRUE(state().VFRMFILESLST[3].empty());
    EXPECT_FALSE(state().VISUALVOL[3].LOADEDSTATE);
    EXPECT_TRUE(takeRenders(renders).empty());

    pressLine(0);
    ASSERT_TRUE(main().SERFILELST().has_value());
    EXPECT_FALSE(dropOnto(image(3), "text/uri-list"));
    EXPECT_TRUE(state().VFRMFILESLST[3].empty());

    state().VARZOOMVAL[3] = 2.0f;
    ASSERT_TRUE(dropLine(image(3)));
    EXPECT_EQ(state().VFRMFILESLST[3], localPaths(*main().SERFILELST()));
    EXPECT_EQ(slider(3).minimum(), 0);
    EXPECT_EQ(slider(3).maximum(), 6);
    EXPECT_EQ(slider(3).position(), 3);
    ASSERT_TRUE(state().VISUALVOL[3].LOADEDSTATE);
    EXPECT_EQ(seriesIn(3), "SEVEN");
    EXPECT_FALSE(image(3)->picture().isNull());
    EXPECT_EQ(state().VARZOOMVAL[3], 2.0f);
    EXPECT_EQ(lastEight(takeRenders(renders)), kEveryViewport);

    // The same folder again is not loaded again, yet the list and the slider are set anew and
    // every viewport is drawn again.
    state().VISUALVOL[3].SERNAME = "kept";
    panel(3).VimgSld->setPosition(5);
    takeRenders(renders);
    ASSERT_TRUE(dropLine(image(3)));
    EXPECT_EQ(seriesIn(3), "kept");
    EXPECT_EQ(slider(3).position(), 3);
    EXPECT_EQ(lastEight(takeRenders(renders)), kEveryViewport);

    // A transversal viewport ends on the loaded slot's slices: its middle, not the list's.
    state().setOrientation(5, ViewportOrientation::Transversal);
    pressLine(1);
    ASSERT_TRUE(dropLine(image(5)));
    EXPECT_EQ(state().VFRMFILESLST[5].size(), 10u);
    ASSERT_TRUE(state().VISUALVOL[5].LOADEDSTATE);
    EXPECT_EQ(seriesIn(5), "TEN");
    EXPECT_EQ(slider(5).maximum(), state().VISUALVOL[5].ZDIM - 1);
    EXPECT_EQ(slider(5).position(), 4.5);
    EXPECT_EQ(seriesIn(3), "kept");
    expectNoMessage();
}

// The grid keeps its own press and release: let go over a viewport the row is dropped there,
// over the rest of the viewer nothing happens, and only outside both windows are the files
// copied to the Desktop folder.
TEST_F(SeriesDropTest, GridRowsReleasedOverTheViewerAreDroppedThereAndNotCopied) {
    storeSeries({{"ANN", "FOUR", 1, 4}});
    choosePatient(QStringLiteral("ANN"));
    ASSERT_TRUE(QDir().mkpath(install_.home + QStringLiteral("Desktop")));
    auto desktopFiles = [this] {
        int n = 0;
        for (QDirIterator it(install_.home + QStringLiteral("Desktop"), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext(); it.next())
            ++n;
        return n;
    };
    viewer().show();
    // The viewer fills the left screen; the main window stands on the right one.
    main().setGeometry(1900, 40, 600, 500);
    ASSERT_FALSE(viewer().frameGeometry().intersects(main().frameGeometry()));
    clickFirstSeriesRow();

    releaseGridRowAt(image(3)->mapToGlobal(image(3)->rect().center()));
    ASSERT_TRUE(main().SERFILELST().has_value());
    EXPECT_EQ(state().VFRMFILESLST[3], localPaths(*main().SERFILELST()));
    EXPECT_TRUE(state().VISUALVOL[3].LOADEDSTATE);
    EXPECT_EQ(desktopFiles(), 0);

    QWidget* centre = viewer().findChild<QWidget*>(QStringLiteral("CenterPanel"));
    releaseGridRowAt(centre->mapToGlobal(QPoint(centre->width() / 2, 4)));
    for (int k : {0, 1, 2, 4, 5, 6, 7}) EXPECT_TRUE(state().VFRMFILESLST[k].empty()) << k;
    EXPECT_EQ(desktopFiles(), 0);

    releaseGridRowAt(QPoint(2800, 700));
    EXPECT_EQ(desktopFiles(), 4);
    expectNoMessage();
}

// What a panel tool's release saw: the questions asked until then. A tool that does not accept
// its press cuts it short.
struct ReleaseRecorder : PanelTool {
    const QStringList& questions;
    std::vector<qsizetype>& seen;
    bool accept = true;
    ReleaseRecorder(const QStringList& q, std::vector<qsizetype>& s) : questions(q), seen(s) {}
    bool press(ViewportGesture&, Qt::KeyboardModifiers) override { return accept; }
    void move(ViewportGesture&, Qt::KeyboardModifiers, QPoint) override {}
    void release(ViewportGesture&, Qt::KeyboardModifiers, QPointF) override { seen.push_back(questions.size()); }
};

TEST_F(SeriesDropTest, ALeftGestureReleasedOverAnotherViewportsImageFusesItThere) {
    storeSeries({{"ANN", "A", 1, 4}, {"ANN", "B", 2, 4}, {"ANN", "C", 3, 4}, {"ANN", "D", 4, 4}});
    choosePatient(QStringLiteral("ANN"));
    viewer().show();
    const std::pair<int, int> loads[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}};  // line, viewport
    for (const auto& [line, k] : loads) {
        pressLine(line);
        ASSERT_TRUE(dropLine(image(k))) << k;
        ASSERT_TRUE(state().VISUALVOL[k].LOADEDSTATE) << k;
    }
    // Viewport 3 shows the main window's preview of a series, without a volume.
    viewer().VPanelClick(2);
    clickFirstSeriesRow();
    ASSERT_FALSE(image(2)->picture().isNull());
    ASSERT_FALSE(state().VISUALVOL[2].LOADEDSTATE);

    std::vector<qsizetype> releases;
    viewer().mouse().setTool(u'U', std::make_unique<ReleaseRecorder>(prompter_.questions, releases));
    const QString question = QStringLiteral("Fusion between Series...|Performing Rigid or Affine (slower) Fusion ?");
    QWidget* centre = viewer().findChild<QWidget*>(QStringLiteral("CenterPanel"));
    const struct {
        int from;
        QWidget* over;
        int target;  // -1: no fusion
    } cases[] = {
        {0, image(3), 3},  // viewport 1 onto 4: Fusion(3, 0)
        {1, image(4), 4},  // viewport 2 onto 5: Fusion(4, 1)
        {0, image(0), -1}, {2, image(3), -1}, {0, image(2), -1}, {0, centre, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        const qsizetype asked = prompter_.questions.size();
        releases.clear();
        prompter_.choices = {kRigid};
        leftGesture(c.from, c.over);
        // The tool's own release comes first.
        EXPECT_EQ(releases, std::vector<qsizetype>{asked});
        if (c.target < 0) {
            EXPECT_EQ(prompter_.questions.size(), asked);
            continue;
        }
        ASSERT_EQ(prompter_.questions.size(), asked + 1);
        EXPECT_EQ(prompter_.questions.last(), question);
        EXPECT_TRUE(state().FUSEDVOL[c.target].LOADEDSTATE);
        EXPECT_EQ(state().FUSEDVOL[c.target].FUSEDORIGINOBJ, c.from + 1);
    }
    EXPECT_FALSE(state().FUSEDVOL[0].LOADEDSTATE);
    EXPECT_FALSE(state().FUSEDVOL[2].LOADEDSTATE);
    expectNoMessage();
}

// A press that the dispatch cuts short (the Alt+Ctrl reset, the warning of a reset, a tool that
// ends it as a capture into a full film does) still drags its image: let go over another
// viewport's image it asks for their fusion, though no tool sees the release.
TEST_F(SeriesDropTest, APressCutShortAndReleasedOverAnotherViewportsImageAsksForTheFusion) {
    storeSeries({{"ANN", "A", 1, 4}, {"ANN", "B", 2, 4}});
    choosePatient(QStringLiteral("ANN"));
    viewer().show();
    for (int k : {0, 1}) {
        pressLine(k);
        ASSERT_TRUE(dropLine(image(k))) << k;
    }
    std::vector<qsizetype> releases;
    for (QChar letter : {u'U', u'V', u'D'}) {
        auto tool = std::make_unique<ReleaseRecorder>(prompter_.questions, releases);
        tool->accept = letter != u'D';
        viewer().mouse().setTool(letter, std::move(tool));
    }
    const struct {
        const char* name;
        const char* letter;
        Qt::KeyboardModifiers keys;
        float rotation;
        qsizetype warnings;
    } cases[] = {
        {"zoom, turn and pan reset", "U", Qt::AltModifier | Qt::ControlModifier, 0, 0},
        {"turn reset with its warning", "V", {}, 30, 1},
        {"a tool that ends the press", "D", {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state().setTool(0, c.letter[0]);
        const qsizetype asked = prompter_.questions.size();
        for (QWidget* over : {image(1), image(0)}) {
            state().VARROTVAL[0] = c.rotation;
            prompter_.warnings.clear();
            prompter_.choices = {0};  // Cancel
            leftGesture(0, over, c.keys);
            EXPECT_EQ(prompter_.warnings.size(), c.warnings);
        }
        // Over the other image a drop, over its own none.
        ASSERT_EQ(prompter_.questions.size(), asked + 1);
        EXPECT_EQ(prompter_.questions.last(),
                  QStringLiteral("Fusion between Series...|Performing Rigid or Affine (slower) Fusion ?"));
    }
    EXPECT_TRUE(releases.empty());
    EXPECT_FALSE(state().FUSEDVOL[1].LOADEDSTATE);
    expectNoMessage();
}

// A 3D view takes series lines like the image, stays a 3D view, and refuses anything else.
TEST_F(SeriesDropTest, ASeriesDroppedOnA3DViewLoadsThereAndTheViewStays3D) {
    storeSeries({{"ANN", "A", 1, 4}, {"ANN", "B", 2, 6}, {"ANN", "GONE", 3, 2}});
    choosePatient(QStringLiteral("ANN"));
    viewer().show();
    viewer().setGpuViews(&gpu_);
    pressLine(0);
    ASSERT_TRUE(dropLine(image(0)));
    ASSERT_TRUE(dropLine(image(1)));
    chooseMode(1, "CTAVRMn");
    QWidget* view = viewer().VIEWGPU(1);
    ASSERT_TRUE(view->isVisible());
    ASSERT_FALSE(image(1)->isVisible());
    QSignalSpy renders(&viewer(), &VisualFrm::rendered);
    gpu_.calls.clear();

    pressLine(1);
    ASSERT_TRUE(dropLine(view));
    EXPECT_EQ(state().VFRMFILESLST[1], localPaths(*main().SERFILELST()));
    ASSERT_TRUE(state().VISUALVOL[1].LOADEDSTATE);
    EXPECT_EQ(seriesIn(1), "B");
    // Like a drop on the image: the slider runs over the files 0..5 from the middle one.
    EXPECT_EQ(slider(1).maximum(), 5);
    EXPECT_EQ(slider(1).position(), 3);
    EXPECT_EQ(panel(1).VPModeBtn->text(), QStringLiteral("V"));
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(image(1)->isVisible());
    EXPECT_EQ(gpu_.calls, std::vector<std::string>{"invalidate 1"});
    EXPECT_EQ(lastEight(takeRenders(renders)), kEveryViewport);

    state().VISUALVOL[1].SERNAME = "kept";
    gpu_.calls.clear();
    ASSERT_TRUE(dropLine(view));
    EXPECT_EQ(seriesIn(1), "kept");
    EXPECT_EQ(gpu_.calls, std::vector<std::string>{"invalidate 1"});
    takeRenders(renders);

    // A series whose files are gone gives an empty list, which changes nothing.
    const QString gone = QFileInfo(main().seriesListQuery().VISUALLSTBUFF().at(2)).path();
    for (const QString& f : QDir(gone).entryList({QStringLiteral("*.dcm")}, QDir::Files))
        ASSERT_TRUE(QFile::remove(gone + QLatin1Char('/') + f));
    pressLine(2);
    ASSERT_TRUE(main().SERFILELST().has_value());
    ASSERT_TRUE(main().SERFILELST()->isEmpty());
    gpu_.calls.clear();
    dropLine(view);
    EXPECT_EQ(state().VFRMFILESLST[1].size(), 6u);
    EXPECT_TRUE(gpu_.calls.empty());
    EXPECT_TRUE(takeRenders(renders).empty());

    // Nor does any other drag, or another viewport's image let go over the view.
    EXPECT_FALSE(dropOnto(view, "text/uri-list"));
    leftGesture(0, view);
    EXPECT_TRUE(prompter_.questions.isEmpty()) << prompter_.questions.join('\n').toStdString();
    EXPECT_FALSE(state().FUSEDVOL[1].LOADEDSTATE);

    // The main window's grid let go over the view drops its series there as well.
    main().setGeometry(1900, 40, 600, 500);
    clickFirstSeriesRow();
    gpu_.calls.clear();
    releaseGridRowAt(view->mapToGlobal(view->rect().center()));
    EXPECT_EQ(seriesIn(1), "A");
    EXPECT_EQ(state().VFRMFILESLST[1].size(), 4u);
    EXPECT_EQ(panel(1).VPModeBtn->text(), QStringLiteral("V"));
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(gpu_.calls, std::vector<std::string>{"invalidate 1"});
    expectNoMessage();
}

}  // namespace
