#pragma once
// For the tests of the analysis road: pumping the GUI thread while the analysis thread works,
// selecting a series in the grids, and reading files back with the DICOM tools.
#include <QString>
#include <chrono>
#include <functional>

namespace qv {
class ManagerWindow;
}

namespace qv::test {

// Runs the event loop until `done` holds or `limit` passes; returns `done()`. The limit only
// guards against a hang.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::minutes(3));

// Selects the patient row and then the series row as clicks do (rows from 0).
void selectSeries(ManagerWindow& window, int patientRow, int seriesRow);

// dcmdump's text of a file, empty when it fails.
QString dcmdumpText(const QString& file);

// Writes an executable file.
bool writeProgram(const QString& path, const QString& text);

}  // namespace qv::test
