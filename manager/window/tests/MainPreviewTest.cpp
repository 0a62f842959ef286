// The main window's preview of the selected series: one stored file per scroll-bar position,
// stepped by the mouse wheel within the series.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

#include "manager/window/ManagerWindow.h"
#include "manager/window/StoreGrid.h"
#include "support/ImageFixtures.h"
#include "support/ManagerTestSupport.h"
#include "support/WindowDriving.h"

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

// A main window over a fresh store, showing the one series staged by showSeries.
class MainPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        window_ = std::make_unique<ManagerWindow>(install_.app, install_.home, prompter_, HRFASTDISPSTATE_);
        prompter_.messages.clear();
        bar = window_->findChild<QScrollBar*>(QStringLiteral("ImageScb"));
        image = window_->findChild<QLabel*>(QStringLiteral("DispImg"));
    }

    // Stages `count` images of width × height, one per slice position, sorts them and selects
    // their patient and series.
    void showSeries(int count, int width, int height) {
        const QString store = window_->folders().STOREPATH;
        for (int k = 0; k < count; ++k) {
            ImageSpec spec;
            spec.series = "preview";
            spec.imageNumber = k + 1;
            spec.position = {0, 0, static_cast<double>(k)};
            spec.width = width;
            spec.height = height;
            const QString file = store + QStringLiteral("p%1.dcm").arg(k);
            ASSERT_TRUE(writeImage(file, spec));
            backdate(file, 10);
        }
        tick(*window_);
        auto* patients = window_->findChild<QTableView*>(QStringLiteral("GlobalGrid"));
        patients->selectionModel()->select(patients->model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit window_->findChild<StoreGrid*>(QStringLiteral("GlobalGrid"))->rowChosen(0);
        auto* series = window_->findChild<QTableView*>(QStringLiteral("SeriesGrid"));
        ASSERT_EQ(series->model()->rowCount(), 1);
        series->selectionModel()->select(series->model()->index(0, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit window_->findChild<StoreGrid*>(QStringLiteral("SeriesGrid"))->rowChosen(0);
    }

    TempInstall install_;
    ScriptedPrompter prompter_;
    bool HRFASTDISPSTATE_ = false;
    std::unique_ptr<ManagerWindow> window_;
    QScrollBar* bar = nullptr;
    QLabel* image = nullptr;
};

TEST_F(MainPreviewTest, SelectedSeriesIsShownFileByFileWithinItsLength) {
    showSeries(21, 16, 12);
    ASSERT_EQ(bar->maximum(), 20);
    ASSERT_EQ(bar->value(), 10);

    // The middle file is shown, stretched to the preview, and its header is the shared one.
    const QImage middle = image->pixmap().toImage();
    EXPECT_EQ(middle.size(), image->size());
    EXPECT_EQ(window_->sharedSlice().GDICOMDATA.IMAGENUM, 11);
    EXPECT_EQ(window_->sharedSlice().VOXDIMX, 16);
    EXPECT_EQ(window_->sharedSlice().VOXDIMY, 12);
    // 16 x 12 framed square: black bands above and below, grey in the middle.
    EXPECT_EQ(middle.pixel(middle.width() / 2, 2), qRgb(0, 0, 0));
    bool grey = false;
    for (int x = 0; x < middle.width(); ++x) grey = grey || qRed(middle.pixel(x, middle.height() / 2)) > 0;
    EXPECT_TRUE(grey);

    wheel(image, 1);
    EXPECT_EQ(bar->value(), 11);
    EXPECT_EQ(window_->sharedSlice().GDICOMDATA.IMAGENUM, 12);
    EXPECT_NE(image->pixmap().toImage(), middle);
    wheel(image, 30);
    EXPECT_EQ(bar->value(), 20);
    EXPECT_EQ(window_->sharedSlice().GDICOMDATA.IMAGENUM, 21);
    wheel(image, -30);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(window_->sharedSlice().GDICOMDATA.IMAGENUM, 1);
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
}

// Another patient chosen in the patient grid: the previous patient's slice and series go.
TEST_F(MainPreviewTest, ChoosingAnotherPatientClearsThePreview) {
    ImageSpec other;
    other.patient = "ROE^JANE";
    other.study = "1.2.826.0.1.3680043.2.1125.9";
    other.sopPrefix = "1.2.826.0.1.3680043.2.1125.8.";
    const QString file = window_->folders().STOREPATH + QStringLiteral("other.dcm");
    ASSERT_TRUE(writeImage(file, other));
    backdate(file, 10);
    showSeries(5, 16, 12);
    ASSERT_FALSE(image->pixmap().isNull());
    ASSERT_TRUE(window_->SERFILELST().has_value());

    auto* patients = window_->findChild<QTableView*>(QStringLiteral("GlobalGrid"));
    ASSERT_EQ(patients->model()->rowCount(), 2);
    ASSERT_EQ(patients->model()->index(1, 0).data().toString(), QStringLiteral("ROE_JANE"));
    patients->selectionModel()->select(patients->model()->index(1, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit window_->findChild<StoreGrid*>(QStringLiteral("GlobalGrid"))->rowChosen(1);
    EXPECT_TRUE(image->pixmap().isNull());
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(window_->SERFILELST().has_value());
    // The bar at rest shows nothing of the previous patient either.
    const int shownBefore = window_->sharedSlice().GDICOMDATA.IMAGENUM;
    bar->setValue(0);
    EXPECT_TRUE(image->pixmap().isNull());
    EXPECT_EQ(window_->sharedSlice().GDICOMDATA.IMAGENUM, shownBefore);

    // Choosing a series of the new patient shows it.
    auto* series = window_->findChild<QTableView*>(QStringLiteral("SeriesGrid"));
    ASSERT_EQ(series->model()->rowCount(), 1);
    series->selectionModel()->select(series->model()->index(0, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit window_->findChild<StoreGrid*>(QStringLiteral("SeriesGrid"))->rowChosen(0);
    EXPECT_FALSE(image->pixmap().isNull());
    EXPECT_EQ(window_->sharedSlice().GDICOMDATA.PATIENTNAME, "ROE^JANE");
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
}

// The written image's Rows and Columns turned to 16384 and the file stretched (sparsely) to
// hold that many pixels: previewing it asks for 512 MiB at once.
void claimHugePixels(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    for (const char element : {'\x10', '\x11'}) {
        const qsizetype at = bytes.indexOf(QByteArray("\x28\x00", 2) + element + QByteArray("\x00", 1));
        ASSERT_GE(at, 0);
        bytes[at + 8] = '\x00';  // the value follows tag and length in either VR form
        bytes[at + 9] = '\x20';  // 8192: as large as a picture may be drawn from
    }
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(bytes), bytes.size());
    ASSERT_TRUE(f.resize(qint64(600) << 20));
}

// While it lives, the process may grow by `extra` bytes of address space only.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t extra) {
        getrlimit(RLIMIT_AS, &old_);
        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        rlim_t used = 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:")) used = line.mid(7).trimmed().split(' ').first().toULongLong() * 1024;
        rlimit limited = old_;
        limited.rlim_cur = used + extra;
        setrlimit(RLIMIT_AS, &limited);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &old_); }

private:
    rlimit old_{};
};

// A file that the preview cannot show (here: no memory for its pixels) shows why and leaves
// the last picture.
TEST_F(MainPreviewTest, FileThatCannotBeShownKeepsTheLastPicture) {
    showSeries(3, 8, 8);
    ASSERT_NE(bar->value(), 0);
    const QImage shown = image->pixmap().toImage();
    ASSERT_EQ(window_->SERFILELST()->size(), 3);
    claimHugePixels(window_->SERFILELST()->at(0));
    {
        AddressSpaceLimit limit(rlim_t(96) << 20);
        bar->setValue(0);
    }
    EXPECT_EQ(prompter_.messages, QStringList{QStringLiteral("Not enough memory to display this image.")});
    EXPECT_EQ(image->pixmap().toImage(), shown);
}

// A Siemens image one column wide, as the header reader leaves a file it could not size,
// whose protocol text gives no field of view: the preview says so and keeps the last picture.
TEST_F(MainPreviewTest, SiemensFileWithoutFieldOfViewIsShownAsWrongFormat) {
    showSeries(3, 8, 8);
    ASSERT_NE(bar->value(), 0);
    const QImage shown = image->pixmap().toImage();
    const QString file = window_->SERFILELST()->at(0);
    ImageSpec unsized;
    unsized.width = 1;
    ASSERT_TRUE(writeImage(file, unsized));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype at = bytes.indexOf("MARVOLT");  // the writer's manufacturer, as long as SIEMENS
    ASSERT_GE(at, 0);
    bytes.replace(at, 7, "SIEMENS");
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();

    bar->setValue(0);
    EXPECT_EQ(prompter_.messages, QStringList{QStringLiteral("Wrong Dicom File Format!")});
    EXPECT_EQ(image->pixmap().toImage(), shown);
}

}  // namespace
