/*
 * Builds a fresh set of program windows for each test and fills their store by writing images into
 * the staging folder and running one tick. Patients are then chosen through the grid's own
 * selection model and signal. Any message the prompter gathers during the tick fails the test.
 */
#include "support/ProgramWindows.h"

#include "manager/window/StoreGrid.h"
#include "support/ImageFixtures.h"
#include "support/WindowDriving.h"

namespace qv::test {

void ProgramWindowsTest::SetUp() {
    ensureApplication();
    windows_ = std::make_unique<ManagerApplication>(install_.app, install_.home, prompter_);
    // Dropped so that messages from construction cannot fail the check in storeSeries.
    prompter_.messages.clear();
}

void ProgramWindowsTest::storeSeries(const std::vector<StoredSeries>& series) {
    const QString staging = main().folders().STOREPATH;
    for (size_t n = 0; n < series.size(); ++n) {
        const StoredSeries& s = series[n];
        for (int k = s.files - 1; k >= 0; --k) {
            ImageSpec spec;
            spec.patient = s.patient;
            spec.series = s.name;
            spec.seriesNumber = s.number;
            spec.imageNumber = k + 1;
            // The prefix differs per series: n = 0 ends in "9.1.", n = 1 in "9.2.".
            spec.sopPrefix = "1.2.826.0.1.3680043.2.1125.9." + std::to_string(n + 1) + ".";
            spec.position = {0, 0, static_cast<double>(k)};
            const QString f = staging + QStringLiteral("in-%1-%2.dcm").arg(n).arg(k);
            // A failed assertion leaves only this function, so the calling test runs on unless it
            // checks for fatal failures.
            ASSERT_TRUE(writeImage(f, spec));
            backdate(f, 10);
        }
    }
    tick(main());
    ASSERT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
}

void ProgramWindowsTest::choosePatient(const QString& name) {
    auto* grid = main().findChild<StoreGrid*>(QStringLiteral("GlobalGrid"));
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        if (grid->model()->index(row, 0).data().toString() == name) {
            // Selecting the row does not replace the signal, so rowChosen is emitted afterwards,
            // with the row already selected.
            grid->selectionModel()->select(grid->model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            emit grid->rowChosen(row);
            return;
        }
    QStringList names;
    for (int row = 0; row < grid->model()->rowCount(); ++row) names << grid->model()->index(row, 0).data().toString();
    FAIL() << "no patient " << name.toStdString() << " among " << names.join('|').toStdString();
}

}  // namespace qv::test
