// The viewer takes the series the user chose, over the program's real windows and a store sorted
// in from staged images: the "Visualize selected Serie(s)" button, a grid row dragged onto a
// viewport, and the viewer's series list (its lines for the patient chosen in the main window
// and the series a pressed line prepares). One patient has "AX" number 2 in two studies, one
// has two runs of one analysis, two share a name and two have empty names. Each image carries
// an instance number of its own, which tells which series a viewport shows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QToolButton>
#include <set>

#include "manager/window/StoreGrid.h"
#include "support/ImageFixtures.h"
#include "support/MouseEvents.h"
#include "support/ProgramWindows.h"
#include "support/WindowDriving.h"
#include "viewer/SeriesList.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"

using namespace qv;
using namespace qv::test;

namespace {

using Images = std::set<int>;

struct Series {
    const char* patient;
    const char* patientId;
    const char* date;
    const char* name;
    int number;
    const char* uid;
    int first;  // the series' images are numbered from here
    int count;
};

const Series kStore[] = {
    {"DOE^JOHN", "P1", "20240101", "AX", 2, "1.2.826.0.1.3680043.2.1125.40.1.2", 1, 3},
    {"DOE^JOHN", "P1", "20240101", "LOC", 1, "1.2.826.0.1.3680043.2.1125.40.1.1", 4, 2},
    {"DOE^JOHN", "P1", "20240301", "AX", 2, "1.2.826.0.1.3680043.2.1125.40.2.2", 11, 4},
    {"ROE^ANN", "Q1", "20240101", "CBV", 5, "1.2.826.0.1.3680043.2.1125.40.3.5", 21, 3},
    {"ROE^ANN", "Q1", "20240101", "CBV", 5, "1.2.826.0.1.3680043.2.1125.40.3.6", 31, 3},
    {"ZED^ZOE", "R1", "20240101", "T2", 2, "1.2.826.0.1.3680043.2.1125.40.4.2", 41, 3},
    {"ZED^ZOE", "R1", "20240101", "T1", 3, "1.2.826.0.1.3680043.2.1125.40.4.3", 44, 2},
    {"SMITH^JO", "S1", "20240101", "CT", 1, "1.2.826.0.1.3680043.2.1125.40.5.1", 51, 2},
    {"SMITH^JO", "S2", "20240101", "CT", 1, "1.2.826.0.1.3680043.2.1125.40.6.1", 61, 3},
    {"", "G1", "20240101", "AX", 2, "1.2.826.0.1.3680043.2.1125.40.7.2", 71, 2},
    {"", "J1", "20240101", "AX", 2, "1.2.826.0.1.3680043.2.1125.40.8.2", 81, 3},
};

Images imagesOf(const std::vector<std::string>& files) {
    Images images;
    for (const std::string& f : files) images.insert(readBack(QFile::decodeName(QByteArray::fromStdString(f))).imageNumber);
    return images;
}

Images imagesOf(const QStringList& files) {
    Images images;
    for (const QString& f : files) images.insert(readBack(f).imageNumber);
    return images;
}

class SeriesChoiceTest : public ProgramWindowsTest {
protected:
    void SetUp() override {
        ProgramWindowsTest::SetUp();
        const QString staging = main().folders().STOREPATH;
        int staged = 0;
        for (const Series& s : kStore)
            for (int k = 0; k < s.count; ++k) {
                ImageSpec spec;
                spec.patient = s.patient;
                spec.patientId = s.patientId;
                spec.date = s.date;
                spec.study = std::string("1.2.826.0.1.3680043.2.1125.41.") + s.patientId + "." + s.date;
                spec.series = s.name;
                spec.seriesNumber = s.number;
                spec.seriesUid = s.uid;
                spec.sopPrefix = std::string(s.uid) + ".";
                spec.imageNumber = s.first + k;
                spec.position = {0, 0, static_cast<double>(k)};
                // Named so that the series are sorted in in the table's order.
                const QString f = staging + QStringLiteral("%1.dcm").arg(++staged, 3, 10, QLatin1Char('0'));
                ASSERT_TRUE(writeImage(f, spec));
                backdate(f, 10);
            }
        tick(main());
        ASSERT_TRUE(QDir(staging).entryList({QStringLiteral("*.dcm")}, QDir::Files).isEmpty());
        ASSERT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
    }

    StoreGrid& grid(const char* name) { return *main().findChild<StoreGrid*>(QLatin1String(name)); }
    SeriesList& list() { return *viewer().findChild<SeriesList*>(QStringLiteral("VisualLst")); }
    QStringList lines() {
        QStringList texts;
        for (int i = 0; i < list().count(); ++i) texts << list().item(i)->text().trimmed();
        return texts;
    }
    void click(StoreGrid& g, int row) {
        g.selectionModel()->setCurrentIndex(g.model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit g.rowChosen(row);
    }
    // A click on the patient row of that ID; false when there is none.
    bool clickPatient(const QString& id) {
        QSqlQueryModel* rows = grid("GlobalGrid").rows();
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->record(r).value(QStringLiteral("Patient_ID")).toString().trimmed() == id) {
                click(grid("GlobalGrid"), r);
                return true;
            }
        ADD_FAILURE() << "no patient row of ID " << id.toStdString();
        return false;
    }
    // The series row of the chosen patient that lists the image (the series row whose own
    // image file carries that number or lies beside one that does); -1 when there is none.
    int seriesRowOf(int image) {
        QSqlQueryModel* rows = grid("SeriesGrid").rows();
        for (int r = 0; r < rows->rowCount(); ++r) {
            const QDir folder = QFileInfo(rows->record(r).value(QStringLiteral("Image_File")).toString()).dir();
            for (const QString& name : folder.entryList({QStringLiteral("*.dcm")}, QDir::Files))
                if (readBack(folder.filePath(name)).imageNumber == image) return r;
        }
        return -1;
    }
    bool clickSeries(int image) {
        const int row = seriesRowOf(image);
        if (row < 0) {
            ADD_FAILURE() << "no series row holding image " << image;
            return false;
        }
        click(grid("SeriesGrid"), row);
        return true;
    }
    // The images each viewport shows, up to the last loaded one.
    std::vector<Images> shown() {
        std::vector<Images> viewports;
        for (int k = 0; k < kViewports; ++k)
            if (state().VISUALVOL[k].LOADEDSTATE) viewports.push_back(imagesOf(state().VFRMFILESLST[k]));
        return viewports;
    }
    void clickVisualize() { main().findChild<QToolButton*>(QStringLiteral("VisualBtn"))->click(); }
};

// The button opens the chosen series row's own folder, or every series of the study that the
// patient row shows; a patient click after a series leaves the patient chosen.
TEST_F(SeriesChoiceTest, VisualizeOpensTheChosenRowOrPatient) {
    const struct {
        const char* patientId;
        int seriesOfImage;  // 0: the patient row alone
        int before;         // a series row of another patient chosen first; 0: none
        std::vector<Images> viewports;
    } cases[] = {
        {"P1", 11, 0, {{11, 12, 13, 14}}},
        {"P1", 1, 0, {{1, 2, 3}}},
        {"P1", 0, 0, {{1, 2, 3}, {4, 5}}},
        {"Q1", 31, 0, {{31, 32, 33}}},
        {"R1", 0, 11, {{44, 45}, {41, 42, 43}}},  // by folder: T1, T2
        {"S2", 0, 0, {{61, 62, 63}}},
        {"J1", 81, 0, {{81, 82, 83}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.patientId) + " " + std::to_string(c.seriesOfImage));
        if (c.before && !(clickPatient(QStringLiteral("P1")) && clickSeries(c.before))) continue;
        if (!clickPatient(QString::fromLatin1(c.patientId))) continue;
        if (c.seriesOfImage && !clickSeries(c.seriesOfImage)) continue;
        clickVisualize();
        EXPECT_EQ(shown(), c.viewports);
    }
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
}

// A row pressed in the grid and let go over a viewport is the series dropped there, also when
// another row was chosen before and the press was not followed by a click.
TEST_F(SeriesChoiceTest, AGridRowDraggedOntoAViewportIsThatRowsSeries) {
    viewer().show();
    // The viewer fills the left screen; the main window stands on the right one.
    main().setGeometry(1900, 40, 600, 500);
    ASSERT_TRUE(clickPatient(QStringLiteral("P1")));
    ASSERT_TRUE(clickSeries(1));
    const int followUp = seriesRowOf(11);
    ASSERT_GE(followUp, 0);
    QWidget* rows = grid("SeriesGrid").viewport();
    QWidget* target = viewer().viewport(3).VisualImg;
    mousePress(rows, grid("SeriesGrid").visualRect(grid("SeriesGrid").model()->index(followUp, 0)).center(),
               Qt::LeftButton);
    mouseRelease(rows, rows->mapFromGlobal(target->mapToGlobal(target->rect().center())), Qt::LeftButton);
    ASSERT_TRUE(state().VISUALVOL[3].LOADEDSTATE);
    EXPECT_EQ(imagesOf(state().VFRMFILESLST[3]), (Images{11, 12, 13, 14}));
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
}

// The list holds the chosen patient's series only, one line per series, rows of one name told
// apart; a pressed line prepares that line's own series.
TEST_F(SeriesChoiceTest, TheViewersListShowsAndPreparesThePatientsOwnSeries) {
    const struct {
        const char* patientId;
        QStringList lines;
        std::vector<Images> prepared;  // by line
    } cases[] = {
        {"P1",
         {QStringLiteral("1: LOC"), QStringLiteral("2: AX (20240101)"), QStringLiteral("2: AX (20240301)")},
         {{4, 5}, {1, 2, 3}, {11, 12, 13, 14}}},
        {"Q1", {QStringLiteral("5: CBV"), QStringLiteral("5: CBV (2)")}, {{21, 22, 23}, {31, 32, 33}}},
        {"S1", {QStringLiteral("1: CT")}, {{51, 52}}},
        {"S2", {QStringLiteral("1: CT")}, {{61, 62, 63}}},
        {"G1", {QStringLiteral("2: AX")}, {{71, 72}}},
        {"J1", {QStringLiteral("2: AX")}, {{81, 82, 83}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.patientId);
        if (!clickPatient(QString::fromLatin1(c.patientId))) continue;
        EXPECT_EQ(lines(), c.lines);
        for (int i = 0; i < list().count() && i < static_cast<int>(c.prepared.size()); ++i) {
            mousePress(list().viewport(), list().visualItemRect(list().item(i)).center(), Qt::LeftButton);
            ASSERT_TRUE(main().SERFILELST().has_value());
            EXPECT_EQ(imagesOf(*main().SERFILELST()), c.prepared[i]) << i;
        }
    }
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
}

}  // namespace
