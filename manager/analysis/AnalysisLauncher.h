#pragma once
// The analysis buttons of the main window: the checks before a run (program present, a
// series selected, no run going), the start of the one background thread, and the suite's
// interactive program, which is started and left.
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "manager/analysis/AnalysisExchange.h"
#include "manager/analysis/ProcThread.h"
#include "tools/ContactAddress.h"
#include "tools/ProcessLauncher.h"

namespace qv {

class Prompter;

// One analysis button: its caption and hint, its keyword for the suite's headless program and
// the start text.
struct AnalysisModule {
    const char* button;
    const char* caption;
    const char* hint;     // empty: none
    const char* keyword;  // empty for the CT-perfusion program
    const char* startText;
};
// The twenty buttons, the ten of the Compute page first, then the ten of the Process page.
const std::vector<AnalysisModule>& analysisModules();

// What the buttons need of the current selection.
struct AnalysisSelection {
    QString SELECTEDSERIEFILE;  // empty: no series selected
    QString firstSeriesFile;    // the first file of the slice-ordered list
    QString SELECTEDPATIENT;
    int SELECTEDSERIENUM = 0;
};

struct AnalysisSettings {
    QString contactAddress = QString::fromLatin1(kDefaultContactAddress);
    // How long a result file may stay unready before it is left in the output folders.
    std::chrono::milliseconds readyLimit{std::chrono::minutes(1)};
};

class AnalysisLauncher : public QObject {
    Q_OBJECT
public:
    AnalysisLauncher(ExchangeFolders folders, Prompter& prompter, ConsoleHooks hooks,
                     std::function<AnalysisSelection()> selection, AnalysisSettings settings = {},
                     QObject* parent = nullptr);
    // Waits for the thread, which lets a running analysis go on alone.
    ~AnalysisLauncher() override;

    // A click on one of the nineteen suite buttons, by its name.
    void moduleButtonClick(const QString& button);
    void HMRCompBtnClick();
    void RunQVBtnClick();
    // The hidden button's conversion of the report and staging of the results, on this
    // thread; refused while an analysis runs, whose thread does the same with the same files.
    void Button1Click();

    bool RUNNINGPROCSTATE() const { return running_.load(); }
    // The command of the last run started.
    const std::optional<ProcessOptions>& lastCommand() const { return lastCommand_; }
    // Ends the thread's part in a running analysis and waits for it; the analysis goes on.
    void release();

private:
    // Tells the user and is true while an analysis runs.
    bool refusedWhileRunning();
    bool checkBeforeRun(const QString& programPath, const QString& noSelectionMessage);
    void startThread(ProcessOptions command, const QString& startText, const QString& seriesFolder);
    QString notInstalled(const QString& first) const;

    ExchangeFolders folders_;
    Prompter& prompter_;
    ConsoleHooks hooks_;
    std::function<AnalysisSelection()> selection_;
    AnalysisSettings settings_;
    std::atomic<bool> running_{false};
    std::atomic<bool> released_{false};
    std::unique_ptr<TProcThread> thread_;
    std::optional<ProcessOptions> lastCommand_;
};

}  // namespace qv
