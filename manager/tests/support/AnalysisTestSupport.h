#pragma once
// For the tests of the analysis road: pumping the GUI thread while the analysis thread works,
// selecting a series in the grids, and reading files back with the DICOM tools.
#include <QString>
#include <chrono>
#include <functional>

namespace qv {
class ManagerWindow;
class StoreGrid;
}

namespace qv::test {

// Runs the event loop until `done` holds or `limit` passes; returns `done()`. The limit only
// guards against a hang.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::minutes(3));

// Selects the patient row and then the series row as clicks do (rows from 0).
void selectSeries(ManagerWindow& window, int patientRow, int seriesRow);

// A click on a row of one of the main window's grids: it becomes the grid's current and only
// selected row, and the window takes it as chosen.
void clickRow(StoreGrid& grid, int row);
// The patient row of that patient ID (blanks around it ignored), and the series row whose
// folder holds the image of that instance number; -1 when there is none.
int patientRowOfId(ManagerWindow& window, const QString& id);
int seriesRowOfImage(ManagerWindow& window, int image);
// A click on the patient row of that ID, then, unless image is 0, on the series row holding
// that image; false, with a test failure, when a row is missing.
bool clickPatientAndSeries(ManagerWindow& window, const QString& patientId, int image);

// dcmdump's text of a file, empty when it fails.
QString dcmdumpText(const QString& file);

// Writes an executable file.
bool writeProgram(const QString& path, const QString& text);

}  // namespace qv::test
