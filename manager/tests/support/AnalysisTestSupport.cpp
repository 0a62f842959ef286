#include "support/AnalysisTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>
#include <thread>

#include "manager/window/ManagerWindow.h"
#include "manager/window/StoreGrid.h"
#include "tools/ProcessLauncher.h"

namespace qv::test {

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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
    series->selectionModel()->select(series->model()->index(seriesRow, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit window.findChild<StoreGrid*>(QStringLiteral("SeriesGrid"))->rowChosen(seriesRow);
}

QString dcmdumpText(const QString& file) {
    ProcessOptions o;
    o.program = "dcmdump";
    o.arguments = {QFile::encodeName(file).toStdString()};
    o.output = ChildOutput::Relay;
    std::string text;
    o.onLine = [&text](const std::string& line) { text += line + "\n"; };
    const RunResult run = runProcess(o, std::chrono::seconds(60));
    return run.ok() ? QString::fromStdString(text) : QString();
}

bool writeProgram(const QString& path, const QString& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(text.toUtf8());
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace qv::test
