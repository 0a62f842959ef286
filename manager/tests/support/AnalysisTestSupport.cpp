/*
 * Plays the part of a user at the main window's grids and looks at the files that come of it. Rows
 * are found through the grids' query models, by patient ID or by the instance number of an image
 * on disk, then selected and announced to the window with rowChosen. The order matters: the series
 * search reads what the series grid holds at that moment, so the patient has to be clicked first.
 * Lookups answer -1 for a missing row, and the combined click turns that into a test failure.
 */
#include "support/AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <thread>

#include "manager/window/ManagerWindow.h"
#include "manager/window/StoreGrid.h"
#include "support/ImageFixtures.h"
#include "tools/ProcessLauncher.h"

namespace qv::test {

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // Checked only after done() has failed, so a condition that already holds gives true even
        // with a limit of zero.
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns as soon as nothing is pending; without the pause the loop would
        // keep a core busy while other threads need it.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void selectSeries(ManagerWindow& window, int patientRow, int seriesRow) {
    auto* patients = window.findChild<QTableView*>(QStringLiteral("GlobalGrid"));
    auto* series = window.findChild<QTableView*>(QStringLiteral("SeriesGrid"));
    patients->selectionModel()->select(patients->model()->index(patientRow, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit window.findChild<StoreGrid*>(QStringLiteral("GlobalGrid"))->rowChosen(patientRow);
    // The series index is taken after the patient's rowChosen, so it refers to the rows the model
    // has by then.
    series->selectionModel()->select(series->model()->index(seriesRow, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit window.findChild<StoreGrid*>(QStringLiteral("SeriesGrid"))->rowChosen(seriesRow);
}

void clickRow(StoreGrid& grid, int row) {
    // Unlike select() in selectSeries, this moves the current index along with the selection.
    grid.selectionModel()->setCurrentIndex(grid.model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit grid.rowChosen(row);
}

int patientRowOfId(ManagerWindow& window, const QString& id) {
    const QSqlQueryModel* rows = window.findChild<StoreGrid*>(QStringLiteral("GlobalGrid"))->rows();
    // Blanks are trimmed from the stored value only, so id must come without them; of several
    // equal IDs the first row wins.
    for (int r = 0; r < rows->rowCount(); ++r)
        if (rows->record(r).value(QStringLiteral("Patient_ID")).toString().trimmed() == id) return r;
    return -1;
}

int seriesRowOfImage(ManagerWindow& window, int image) {
    const QSqlQueryModel* rows = window.findChild<StoreGrid*>(QStringLiteral("SeriesGrid"))->rows();
    for (int r = 0; r < rows->rowCount(); ++r) {
        // Image_File names one image, but the whole folder around it is searched, so any image of
        // the series finds the row.
        const QDir folder = QFileInfo(rows->record(r).value(QStringLiteral("Image_File")).toString()).dir();
        for (const QString& name : folder.entryList({QStringLiteral("*.dcm")}, QDir::Files))
            if (readBack(folder.filePath(name)).imageNumber == image) return r;
    }
    return -1;
}

bool clickPatientAndSeries(ManagerWindow& window, const QString& patientId, int image) {
    const int patient = patientRowOfId(window, patientId);
    if (patient < 0) {
        ADD_FAILURE() << "no patient row of ID " << patientId.toStdString();
        return false;
    }
    clickRow(*window.findChild<StoreGrid*>(QStringLiteral("GlobalGrid")), patient);
    if (image == 0) return true;
    const int series = seriesRowOfImage(window, image);
    if (series < 0) {
        ADD_FAILURE() << "no series row holding image " << image;
        return false;
    }
    clickRow(*window.findChild<StoreGrid*>(QStringLiteral("SeriesGrid")), series);
    return true;
}

QString dcmdumpText(const QString& file) {
    ProcessOptions o;
    o.program = "dcmdump";
    o.arguments = {QFile::encodeName(file).toStdString()};
    o.output = ChildOutput::Relay;
    std::string text;
    o.onLine = [&text](const std::string& line) { text += line + "\n"; };
    const RunResult run = runProcess(o, std::chrono::seconds(60));
    // Lines gathered before a failure are dropped, so a partial dump is not taken for a whole one.
    return run.ok() ? QString::fromStdString(text) : QString();
}

bool writeProgram(const QString& path, const QString& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(text.toUtf8());
    f.close();
    // These replace the whole mode: the owner may read, write and run the file, group and others
    // nothing.
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace qv::test
