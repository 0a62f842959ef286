// Opening series from the main window: the program's windows over a sorted store, the
// "Visualize selected Serie(s)" button, and what the viewer shows afterwards.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <string>

#include "app/ManagerApplication.h"
#include "dialogs/MenuMarks.h"
#include "viewer/render/SliceColouring.h"
#include "manager/window/StoreGrid.h"
#include "support/ImageFixtures.h"
#include "support/ManagerTestSupport.h"
#include "support/ProgramWindows.h"
#include "support/ViewerHarness.h"
#include "support/WindowDriving.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"

using namespace qv;
using namespace qv::test;

namespace {

class SeriesOpeningTest : public ProgramWindowsTest {
protected:
    // Selects the patient row and every series row, as a user does before the button.
    void selectAll() {
        auto* patients = main().findChild<QTableView*>(QStringLiteral("GlobalGrid"));
        auto* series = main().findChild<QTableView*>(QStringLiteral("SeriesGrid"));
        patients->selectionModel()->select(patients->model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit main().findChild<StoreGrid*>(QStringLiteral("GlobalGrid"))->rowChosen(0);
        series->selectAll();
        emit main().findChild<StoreGrid*>(QStringLiteral("SeriesGrid"))->rowChosen(0);
    }
    void clickVisualize() { main().findChild<QToolButton*>(QStringLiteral("VisualBtn"))->click(); }
};

TEST_F(SeriesOpeningTest, ThreeSeriesFillTheFirstViewportsAtTheirMiddleFiles) {
    storeSeries({{"DOE^JOHN", "S1", 1, 5}, {"DOE^JOHN", "S2", 2, 25}, {"DOE^JOHN", "S3", 3, 4}});
    selectAll();
    auto* button = main().findChild<QToolButton*>(QStringLiteral("VisualBtn"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Visualize selected Serie(s)"));
    clickVisualize();
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
    EXPECT_TRUE(viewer().isVisible());

    const int counts[] = {5, 25, 4};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const VolumeData& slot = state().VISUALVOL[k];
        ASSERT_TRUE(slot.LOADEDSTATE);
        EXPECT_EQ(slot.ZDIM, counts[k]);
        EXPECT_EQ(slot.SERNAME, "S" + std::to_string(k + 1));
        EXPECT_EQ(static_cast<int>(state().VFRMFILESLST[k].size()), counts[k]);
        const SliceSlider& slider = *viewer().viewport(k).VimgSld;
        EXPECT_DOUBLE_EQ(slider.minimum(), 0);
        EXPECT_DOUBLE_EQ(slider.maximum(), counts[k] - 1);
        EXPECT_DOUBLE_EQ(slider.position(), counts[k] / 2);
        EXPECT_FALSE(viewer().viewport(k).VisualImg->picture().isNull());
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(slot.FILEPATH) + QStringLiteral("index.ind")));
    }
    for (int k = 3; k < kViewports; ++k) {
        EXPECT_FALSE(state().VISUALVOL[k].LOADEDSTATE);
        EXPECT_TRUE(viewer().viewport(k).VisualImg->picture().isNull());
    }
    QFile audit(main().audit().path());
    ASSERT_TRUE(audit.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(audit.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("Starting Quovera with DOE_JOHN / 1"))) << log.toStdString();

    // Closing empties the viewer; opening again loads every series anew.
    viewer().close();
    EXPECT_FALSE(state().VISUALVOL[1].LOADEDSTATE);
    clickVisualize();
    EXPECT_TRUE(state().VISUALVOL[1].LOADEDSTATE);
}

// The viewer, already open behind the main window, comes forward at the next opening.
TEST_F(SeriesOpeningTest, OpeningAgainBringsTheViewerForward) {
    storeSeries({{"DOE^JOHN", "S1", 1, 5}});
    selectAll();
    clickVisualize();
    ASSERT_TRUE(viewer().isVisible());
    main().show();
    main().activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main().isActiveWindow(); }, 5000));
    clickVisualize();
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer().isActiveWindow(); }, 5000));
}

TEST_F(SeriesOpeningTest, TheOpeningMenuOnlyMovesItsMarks) {
    QMenu* menu = main().openSeriesMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* empty = menu->actions()[0];
    QAction* selected = menu->actions()[1];
    EXPECT_EQ(empty->text(), QStringLiteral("Open Visualize without Serie(s)"));
    EXPECT_EQ(selected->text(), QStringLiteral("Open Visualize with Selected Serie(s)"));
    EXPECT_TRUE(selected->isChecked() && hasDefaultMark(selected));
    EXPECT_FALSE(empty->isChecked() || hasDefaultMark(empty));
    empty->trigger();
    EXPECT_TRUE(empty->isChecked() && hasDefaultMark(empty));
    EXPECT_FALSE(selected->isChecked() || hasDefaultMark(selected));
    selected->trigger();
    EXPECT_TRUE(selected->isChecked() && hasDefaultMark(selected));
    EXPECT_FALSE(empty->isChecked());
}

TEST_F(SeriesOpeningTest, TheHighResolutionSwitchRendersEachViewportOnce) {
    QSignalSpy renders(&viewer(), &VisualFrm::rendered);
    windows_->QVMSettingsFrm().findChild<QCheckBox*>(QStringLiteral("HRFastDispChk"))->setChecked(false);
    EXPECT_FALSE(state().HRFASTDISPSTATE);
    std::vector<int> order;
    for (const QList<QVariant>& call : renders) order.push_back(call.at(0).toInt());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// The main window's preview goes into the viewer's selected viewports while the viewer is shown;
// a file too short for its pixels copies nothing.
TEST_F(SeriesOpeningTest, ThePreviewGoesIntoTheSelectedViewportsOfTheShownViewer) {
    storeSeries({{"DOE^JOHN", "S1", 1, 6}, {"DOE^JOHN", "S2", 2, 3}});
    auto* patients = main().findChild<QTableView*>(QStringLiteral("GlobalGrid"));
    auto* series = main().findChild<QTableView*>(QStringLiteral("SeriesGrid"));
    patients->selectionModel()->select(patients->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit main().findChild<StoreGrid*>(QStringLiteral("GlobalGrid"))->rowChosen(0);
    auto choose = [&](int row) {
        series->selectionModel()->select(series->model()->index(row, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit main().findChild<StoreGrid*>(QStringLiteral("SeriesGrid"))->rowChosen(row);
    };
    auto list = [&](int k) {
        QStringList files;
        for (const std::string& f : state().VFRMFILESLST[k]) files << QString::fromStdString(f);
        return files;
    };

    // Hidden, the viewer takes nothing.
    viewer().VPanelClick(0);
    choose(0);
    EXPECT_TRUE(viewer().viewport(0).VisualImg->picture().isNull());
    EXPECT_TRUE(state().VFRMFILESLST[0].empty());

    viewer().show();  // every viewport unselected again
    viewer().VPanelClick(0);
    viewer().VPanelClick(2);
    // Viewport 3 shows a plane of its slot: its slider keeps walking the slot.
    fillSlot(state(), 2, 16, 16, 10, [](int s, int, int) { return s; });
    state().setOrientation(2, ViewportOrientation::Transversal);
    viewer().viewport(2).VimgSld->setMaximum(9);
    viewer().viewport(2).VimgSld->setPosition(3);
    choose(1);
    const QStringList previewed = *main().SERFILELST();
    ASSERT_EQ(previewed.size(), 3);
    const QImage& first = viewer().viewport(0).VisualImg->picture();
    EXPECT_EQ(first.size(), QSize(384, 384));
    EXPECT_EQ(viewer().viewport(2).VisualImg->picture(), first);
    EXPECT_EQ(list(0), previewed);
    EXPECT_EQ(list(2), previewed);
    EXPECT_TRUE(state().VFRMFILESLST[1].empty());
    EXPECT_TRUE(viewer().viewport(1).VisualImg->picture().isNull());
    const SliceSlider& asStored = *viewer().viewport(0).VimgSld;
    EXPECT_EQ(asStored.maximum(), 2);
    EXPECT_EQ(asStored.position(), 1);
    EXPECT_EQ(viewer().viewport(2).VimgSld->maximum(), 9);
    EXPECT_EQ(viewer().viewport(2).VimgSld->position(), 3);

    // The other series' files lose their last bytes: the preview's message, no copy.
    choose(0);
    const QStringList broken = *main().SERFILELST();
    choose(1);
    prompter_.messages.clear();
    for (const QString& file : broken) QFile::resize(file, QFileInfo(file).size() - 64);
    choose(0);
    ASSERT_FALSE(prompter_.messages.isEmpty());
    for (const QString& message : prompter_.messages)
        EXPECT_EQ(message, QStringLiteral("This file does not have enough data for the image size."));
    EXPECT_EQ(list(0), previewed);
    EXPECT_EQ(list(2), previewed);
}

// The viewer's opening on its own, from lists of selected files.
TEST(SeriesOpeningViewerTest, TenFoldersOpenTheFirstEightInSortedOrder) {
    ViewerHarness h;
    QStringList selected;
    const QString root = h.install.root.path() + QStringLiteral("/store/");
    // Folder names whose text order differs from their creation order, one of them upper case.
    const QStringList names = {"j", "B", "a", "h", "c", "i", "d", "g", "e", "f"};
    for (int i = 0; i < names.size(); ++i)
        selected << writeSeries(root + names[i], 2 + i, 8, 8, names[i].toStdString(), i + 1).first();
    h.viewer->openSeries(selected);
    const QStringList opened = {"a", "B", "c", "d", "e", "f", "g", "h"};
    for (int k = 0; k < kViewports; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(h.state->VISUALVOL[k].LOADEDSTATE);
        EXPECT_EQ(QString::fromStdString(h.state->VISUALVOL[k].FILEPATH), root + opened[k] + QLatin1Char('/'));
    }
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("i/index.ind")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("a/index.ind")));
}

// A folder without index.ind gets one in display order and nothing else in it changes.
TEST(SeriesOpeningViewerTest, AFolderWithoutIndexGetsOneAndKeepsItsFiles) {
    ViewerHarness h;
    const QString folder = h.install.root.path() + QStringLiteral("/store/one");
    const QStringList files = writeSeries(folder, 6);
    auto snapshot = [&] {
        QStringList entries;
        for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
            if (f.fileName() != QStringLiteral("index.ind")) {
                QFile file(f.filePath());
                file.open(QIODevice::ReadOnly);
                entries << f.fileName() + QLatin1Char(' ') + QString::fromLatin1(file.readAll().toHex());
            }
        return entries;
    };
    const QStringList before = snapshot();
    h.viewer->openSeries({files[3]});
    EXPECT_EQ(snapshot(), before);
    QFile index(folder + QStringLiteral("/index.ind"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(index.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), files);
    EXPECT_EQ(h.state->VFRMFILESLST[0].size(), 6u);
    EXPECT_DOUBLE_EQ(h.panel(0).VimgSld->position(), 3);
}

// A file too short for its pixels: the loader's message once, that viewport empty, the others
// loaded and the viewer shown.
TEST(SeriesOpeningViewerTest, AShortFileLeavesOnlyItsViewportEmpty) {
    ViewerHarness h;
    const QString root = h.install.root.path() + QStringLiteral("/store/");
    QStringList selected;
    for (const char* name : {"a", "b", "c"}) selected << writeSeries(root + QLatin1String(name), 4).first();
    const QString broken = root + QStringLiteral("b/img0002.dcm");
    QFile::resize(broken, QFileInfo(broken).size() - 64);
    h.viewer->openSeries(selected);
    // Said once, with the file and the reason, though the viewport also draws that file as stored.
    ASSERT_EQ(h.prompter.messages.size(), 1) << h.prompter.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(h.prompter.messages[0].startsWith(
        QStringLiteral("This file does not have enough data for the image size. ") + broken + QStringLiteral(" holds ")))
        << h.prompter.messages[0].toStdString();
    EXPECT_TRUE(h.state->VISUALVOL[0].LOADEDSTATE);
    EXPECT_FALSE(h.state->VISUALVOL[1].LOADEDSTATE);
    EXPECT_TRUE(h.state->VISUALVOL[2].LOADEDSTATE);
    EXPECT_TRUE(h.viewer->isVisible());
}

// A series of two 65535 x 4 images under an address-space limit: drawn as stored, a message for
// the transversal plane no picture can be drawn from, and the series after it opens. Run in a child process of this
// program, so that the limit holds only there.
TEST(SeriesOpeningViewerTest, AVeryWideImageGivesAMessageAndTheNextSeriesOpens) {
    // Room for the program as it is and 4 GiB more: far less than a square canvas of the
    // image's width (16 GiB).
    if (!test::underAddressSpaceLimit("SeriesOpeningViewerTest.AVeryWideImageGivesAMessageAndTheNextSeriesOpens",
                                      4ull << 30))
        return;

    ViewerHarness h;
    const QString root = h.install.root.path() + QStringLiteral("/store/");
    const QStringList wide = writeSeries(root + QStringLiteral("wide"), 2, 65535, 4, "WIDE", 1);
    const QStringList next = writeSeries(root + QStringLiteral("next"), 4, 8, 8, "NEXT", 2);
    // As stored, the images are drawn no larger than the picture needs.
    h.viewer->openSeries({wide[0]});
    EXPECT_TRUE(h.state->VISUALVOL[0].LOADEDSTATE);
    EXPECT_TRUE(h.prompter.messages.isEmpty()) << h.prompter.messages.join('\n').toStdString();
    EXPECT_EQ(h.picture(0).size(), QSize(768, 768));
    // The transversal plane would need a canvas 65535 pixels square.
    h.setOrientation(0, "T");
    h.viewer->VimgSldChange(0);
    EXPECT_EQ(h.prompter.messages, QStringList{QString::fromUtf8(kImageTooLargeToDraw)});
    h.prompter.messages.clear();
    h.viewer->openSeries({next[0]});
    EXPECT_TRUE(h.state->VISUALVOL[0].LOADEDSTATE);
    EXPECT_EQ(h.state->VISUALVOL[0].XDIM, 8);
    EXPECT_TRUE(h.prompter.messages.isEmpty()) << h.prompter.messages.join('\n').toStdString();
    EXPECT_EQ(h.picture(0).size(), QSize(768, 768));
}

// The record of an "O" viewport keeps its own file while the others and the preview draw theirs.
TEST(SeriesOpeningViewerTest, AnAsStoredViewportKeepsItsOwnFileRecord) {
    ViewerHarness h;
    const QString root = h.install.root.path() + QStringLiteral("/store/");
    const QStringList first = writeSeries(root + QStringLiteral("a"), 4, 8, 8, "A", 1);
    const QStringList second = writeSeries(root + QStringLiteral("b"), 4, 12, 12, "B", 2);
    h.viewer->openSeries({first[0], second[0]});
    const AsStoredSliceState& record = h.renderer->viewportSlice(0);
    EXPECT_EQ(record.VOXDIMX, 8);
    EXPECT_EQ(record.GDICOMDATA.IMAGENUM, 3);  // the middle file, index 2
    h.panel(1).VimgSld->setPosition(3);
    AsStoredViewport preview;
    QImage picture;
    EXPECT_EQ(dcmfiletobgra(second[1].toStdString(), picture, preview, h.shared, QV_APP_DIR), "");
    EXPECT_EQ(h.renderer->viewportSlice(1).GDICOMDATA.IMAGENUM, 4);
    EXPECT_EQ(h.shared.GDICOMDATA.IMAGENUM, 2);
    EXPECT_EQ(record.VOXDIMX, 8);
    EXPECT_EQ(record.GDICOMDATA.IMAGENUM, 3);
    EXPECT_EQ(record.DCMIMGBUFFER.size(), 64u);
}

}  // namespace
