// The main window over a sorted store: the timer's pass fills the grids, selecting a series
// orders it into index.ind and places the preview bar, Enter selects like a click, and a
// series dragged out of the window is copied to the Desktop folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "manager/window/ManagerWindow.h"
#include "manager/window/StoreGrid.h"
#include "manager/store/SeriesOrdering.h"
#include "support/ImageFixtures.h"
#include "support/ManagerTestSupport.h"
#include "support/WindowDriving.h"

using namespace qv;
using namespace qv::test;

namespace {

class SeriesSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        window_ = std::make_unique<ManagerWindow>(install_.app, install_.home, prompter_, HRFASTDISPSTATE_);
        prompter_.messages.clear();
        store_ = window_->folders().STOREPATH;
        patients_ = window_->findChild<QTableView*>(QStringLiteral("GlobalGrid"));
        series_ = window_->findChild<QTableView*>(QStringLiteral("SeriesGrid"));
        bar_ = window_->findChild<QScrollBar*>(QStringLiteral("ImageScb"));
    }
    // Stages a series whose instance numbers run against z, and sorts it in.
    void stageSeries(const std::string& patient, const std::string& name, int number, int files, int from = 0) {
        for (int k = from; k < from + files; ++k) {
            ImageSpec spec;
            spec.patient = patient;
            spec.series = name;
            spec.seriesNumber = number;
            spec.imageNumber = k + 1;
            spec.sopPrefix = "1.2.826.0.1.3680043.2.1125.5." + std::to_string(number) + ".";
            spec.position = {0, 0, 100.0 - k};
            const QString f = store_ + QStringLiteral("%1-%2-%3.dcm").arg(QString::fromStdString(patient)).arg(number).arg(k);
            ASSERT_TRUE(writeImage(f, spec));
            backdate(f, 10);
        }
    }
    void sortIn() {
        tick(*window_);
        ASSERT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
    }
    void clickPatient(int row) {
        patients_->selectionModel()->select(patients_->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit window_->findChild<StoreGrid*>(QStringLiteral("GlobalGrid"))->rowChosen(row);
    }
    int seriesRow(int number) {
        for (int r = 0; r < series_->model()->rowCount(); ++r)
            if (series_->model()->index(r, 0).data().toInt() == number) return r;
        return -1;
    }
    void clickSeries(int number) {
        const int row = seriesRow(number);
        ASSERT_GE(row, 0);
        series_->selectionModel()->select(series_->model()->index(row, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit window_->findChild<StoreGrid*>(QStringLiteral("SeriesGrid"))->rowChosen(row);
    }

    TempInstall install_;
    ScriptedPrompter prompter_;
    bool HRFASTDISPSTATE_ = false;
    std::unique_ptr<ManagerWindow> window_;
    QString store_;
    QTableView* patients_ = nullptr;
    QTableView* series_ = nullptr;
    QScrollBar* bar_ = nullptr;
};

}  // namespace

TEST_F(SeriesSelectionTest, SelectingASeriesOrdersItIntoIndexFileAndCentresThePreview) {
    stageSeries("ANN", "five", 1, 5);
    stageSeries("ANN", "seven", 2, 7);
    sortIn();
    clickPatient(0);
    EXPECT_TRUE(QDir(store_).entryList({QStringLiteral("*.dcm")}, QDir::Files).isEmpty());
    ASSERT_EQ(patients_->model()->rowCount(), 1);
    ASSERT_EQ(series_->model()->rowCount(), 2);
    EXPECT_FALSE(window_->SERFILELST().has_value());

    struct Case {
        int number;
        int files;
        int preview;  // half the count, halves to even
    };
    for (const Case c : {Case{1, 5, 2}, Case{2, 7, 4}}) {
        SCOPED_TRACE(c.number);
        clickSeries(c.number);
        ASSERT_TRUE(window_->SERFILELST().has_value());
        const QStringList& files = *window_->SERFILELST();
        ASSERT_EQ(files.size(), c.files);
        EXPECT_EQ(bar_->maximum(), c.files - 1);
        EXPECT_EQ(bar_->value(), c.preview);
        // Instance numbers ran head to feet: the order is reversed to rising z.
        EXPECT_TRUE(files.first().endsWith(QStringLiteral("-%1.dcm").arg(c.files - 1)));
        QStringList saved;
        ASSERT_TRUE(readIndexFile(QFileInfo(files.first()).absolutePath() + QLatin1Char('/'), saved));
        EXPECT_EQ(saved, files);
    }
}

// A series opened while it is still arriving: the images filed later are shown when it is
// opened again, and Re-Index makes every series' order anew.
TEST_F(SeriesSelectionTest, SeriesArrivingInTwoHalvesIsShownWholeWhenOpenedAgain) {
    stageSeries("ANN", "ct", 1, 12);
    sortIn();
    clickPatient(0);
    clickSeries(1);
    ASSERT_EQ(window_->SERFILELST()->size(), 12);
    const QString folder = QFileInfo(window_->SERFILELST()->first()).absolutePath() + QLatin1Char('/');
    const QStringList firstHalf = *window_->SERFILELST();

    stageSeries("ANN", "ct", 1, 12, 12);
    sortIn();
    // What is shown now stays as it is until the series is opened again.
    EXPECT_EQ(*window_->SERFILELST(), firstHalf);
    clickSeries(1);
    ASSERT_EQ(window_->SERFILELST()->size(), 24);
    EXPECT_TRUE(window_->SERFILELST()->first().endsWith(QStringLiteral("-23.dcm")));
    QStringList saved;
    ASSERT_TRUE(readIndexFile(folder, saved));
    EXPECT_EQ(saved, *window_->SERFILELST());

    // An order file cut short before this was mended: Re-Index writes it anew.
    ASSERT_TRUE(writeIndexFile(folder, firstHalf));
    clickButton(*window_, "ReIndexdbBtn");
    ASSERT_TRUE(readIndexFile(folder, saved));
    EXPECT_EQ(saved.size(), 24);
    clickPatient(0);
    clickSeries(1);
    EXPECT_EQ(window_->SERFILELST()->size(), 24);
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
}

TEST_F(SeriesSelectionTest, EnterSelectsThePatientLikeAClick) {
    stageSeries("ANN", "a", 1, 2);
    stageSeries("BOB", "b", 3, 2);
    sortIn();
    ASSERT_EQ(patients_->model()->rowCount(), 2);
    clickPatient(0);
    EXPECT_EQ(window_->selection().SELECTEDPATIENT, QStringLiteral("ANN"));
    patients_->setCurrentIndex(patients_->model()->index(1, 0));
    QTest::keyClick(patients_, Qt::Key_Return);
    EXPECT_EQ(window_->selection().SELECTEDPATIENT, QStringLiteral("BOB"));
    ASSERT_EQ(series_->model()->rowCount(), 1);
    EXPECT_EQ(series_->model()->index(0, 0).data().toInt(), 3);
}

TEST_F(SeriesSelectionTest, SeriesDraggedOutIsCopiedToTheDesktopFolder) {
    stageSeries("ANN", "T1 MPR", 4, 3);
    sortIn();
    clickPatient(0);
    clickSeries(4);
    const QString target = install_.home + QStringLiteral("Desktop/ANN/20200101/T1_MPR/");
    const QRect frame = window_->frameGeometry();
    auto* seriesGrid = window_->findChild<StoreGrid*>(QStringLiteral("SeriesGrid"));

    // Without a Desktop folder nothing is created.
    emit seriesGrid->dragReleased(frame.topLeft() - QPoint(50, 50));
    EXPECT_FALSE(QDir(install_.home + QStringLiteral("Desktop")).exists());

    ASSERT_TRUE(QDir().mkpath(install_.home + QStringLiteral("Desktop")));
    emit seriesGrid->dragReleased(frame.center());
    EXPECT_FALSE(QDir(target).exists()) << "released over the window";
    emit seriesGrid->dragReleased(frame.bottomRight() + QPoint(50, 50));
    const QStringList copied = QDir(target).entryList({QStringLiteral("*.dcm")}, QDir::Files);
    EXPECT_EQ(copied.size(), 3);
}
