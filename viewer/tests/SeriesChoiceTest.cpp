// The viewer takes the series the user chose, over the program's real windows and a store of
// look-alike series sorted in from staged images: the "Visualize selected Serie(s)" button, a
// grid row dragged onto a viewport, and the viewer's series list (its lines for the patient
// chosen in the main window and the series a pressed line prepares).
#include <gtest/gtest.h>

#include <QDir>
#include <QToolButton>
#include <set>

#include "manager/window/StoreGrid.h"
#include "support/AnalysisTestSupport.h"
#include "support/LookAlikeSeries.h"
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

// The images of a viewport's file list.
Images imagesOfViewport(const std::vector<std::string>& files) {
    QStringList paths;
    for (const std::string& f : files) paths << QFile::decodeName(QByteArray::fromStdString(f));
    return imagesOf(paths);
}

class SeriesChoiceTest : public ProgramWindowsTest {
protected:
    void SetUp() override {
        ProgramWindowsTest::SetUp();
        const QString staging = main().folders().STOREPATH;
        ASSERT_GT(stageLookAlikeSeries(staging), 0);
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
    // The images of each loaded viewport, in viewport order.
    std::vector<Images> shown() {
        std::vector<Images> viewports;
        for (int k = 0; k < kViewports; ++k)
            if (state().VISUALVOL[k].LOADEDSTATE) viewports.push_back(imagesOfViewport(state().VFRMFILESLST[k]));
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
        if (c.before && !clickPatientAndSeries(main(), QStringLiteral("P1"), c.before)) continue;
        if (!clickPatientAndSeries(main(), QString::fromLatin1(c.patientId), c.seriesOfImage)) continue;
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
    ASSERT_TRUE(clickPatientAndSeries(main(), QStringLiteral("P1"), 1));
    const int followUp = seriesRowOfImage(main(), 11);
    ASSERT_GE(followUp, 0);
    QWidget* rows = grid("SeriesGrid").viewport();
    QWidget* target = viewer().viewport(3).VisualImg;
    mousePress(rows, grid("SeriesGrid").visualRect(grid("SeriesGrid").model()->index(followUp, 0)).center(),
               Qt::LeftButton);
    mouseRelease(rows, rows->mapFromGlobal(target->mapToGlobal(target->rect().center())), Qt::LeftButton);
    ASSERT_TRUE(state().VISUALVOL[3].LOADEDSTATE);
    EXPECT_EQ(imagesOfViewport(state().VFRMFILESLST[3]), (Images{11, 12, 13, 14}));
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
        if (!clickPatientAndSeries(main(), QString::fromLatin1(c.patientId), 0)) continue;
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
