// The main window's preview of the selected series: one stored file per scroll-bar position,
// stepped by the mouse wheel within the series.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

#include "manager/window/ManagerWindow.h"
#include "support/ImageFixtures.h"
#include "support/ManagerTestSupport.h"

using namespace qv;
using namespace qv::test;

namespace {

void wheel(QWidget* target, int steps) {
    for (int n = 0; n < std::abs(steps); ++n) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, steps > 0 ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
}

TEST(MainPreviewTest, SelectedSeriesIsShownFileByFileWithinItsLength) {
    ensureApplication();
    TempInstall install;
    ScriptedPrompter prompter;
    ManagerWindow window(install.app, install.home, prompter);
    prompter.messages.clear();
    const QString store = window.folders().STOREPATH;
    for (int k = 0; k < 21; ++k) {
        ImageSpec spec;
        spec.series = "preview";
        spec.imageNumber = k + 1;
        spec.position = {0, 0, static_cast<double>(k)};
        spec.width = 16;
        spec.height = 12;
        const QString file = store + QStringLiteral("p%1.dcm").arg(k);
        ASSERT_TRUE(writeImage(file, spec));
        backdate(file, 10);
    }
    window.DCMTimerTimer();
    auto* patients = window.findChild<QTableView*>(QStringLiteral("GlobalGrid"));
    patients->selectionModel()->select(patients->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window.GlobalGridClick(0);
    auto* series = window.findChild<QTableView*>(QStringLiteral("SeriesGrid"));
    auto* bar = window.findChild<QScrollBar*>(QStringLiteral("ImageScb"));
    auto* image = window.findChild<QLabel*>(QStringLiteral("DispImg"));
    ASSERT_EQ(series->model()->rowCount(), 1);
    series->selectionModel()->select(series->model()->index(0, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window.SeriesGridClick(0);
    ASSERT_EQ(bar->maximum(), 20);
    ASSERT_EQ(bar->value(), 10);

    // The middle file is shown, stretched to the preview, and its header is the shared one.
    const QImage middle = image->pixmap().toImage();
    EXPECT_EQ(middle.size(), image->size());
    EXPECT_EQ(window.sharedSlice().GDICOMDATA.IMAGENUM, 11);
    EXPECT_EQ(window.sharedSlice().VOXDIMX, 16);
    EXPECT_EQ(window.sharedSlice().VOXDIMY, 12);
    // 16 x 12 framed square: black bands above and below, grey in the middle.
    EXPECT_EQ(middle.pixel(middle.width() / 2, 2), qRgb(0, 0, 0));
    bool grey = false;
    for (int x = 0; x < middle.width(); ++x) grey = grey || qRed(middle.pixel(x, middle.height() / 2)) > 0;
    EXPECT_TRUE(grey);

    wheel(image, 1);
    EXPECT_EQ(bar->value(), 11);
    EXPECT_EQ(window.sharedSlice().GDICOMDATA.IMAGENUM, 12);
    EXPECT_NE(image->pixmap().toImage(), middle);
    wheel(image, 30);
    EXPECT_EQ(bar->value(), 20);
    EXPECT_EQ(window.sharedSlice().GDICOMDATA.IMAGENUM, 21);
    wheel(image, -30);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(window.sharedSlice().GDICOMDATA.IMAGENUM, 1);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('\n').toStdString();
}

}  // namespace
