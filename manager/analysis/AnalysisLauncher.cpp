/*
 * Turns button presses into runs of external programs and refuses a new run while a worker thread
 * is busy. A module press is looked up in the table, checked for an installed program, a selected
 * series and no current run, and then becomes a command for a worker thread, which shares the
 * flags running_ and released_ with this object. Starting the viewer and importing results by hand
 * happen on the calling thread instead. Once release() has been called, no further worker is
 * started.
 */
#include "manager/analysis/AnalysisLauncher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>

#include "dialogs/Prompter.h"
#include "manager/store/SeriesOrdering.h"

namespace qv {

namespace {

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// "/store/s1/a.dcm" gives "/store/s1/"; the slash lets callers append a file name directly.
QString folderOf(const QString& file) { return QFileInfo(file).path() + QLatin1Char('/'); }

}  // namespace

const std::vector<AnalysisModule>& analysisModules() {
    // Built on the first call and kept until the program ends, so pointers to its rows stay valid.
    // The button name must be unique, as it is the key for the lookup; labels such as "fMRI" occur
    // twice. The HMRCompBtn row has an empty keyword, which sends it to the perfusion program.
    static const std::vector<AnalysisModule> modules = {
        {"ADCCompBtn", "ADC", "", "adc", "Starting ADC Computing"},
        {"DTICompBtn", "DTI", "", "dti", "Starting DTI Computing"},
        {"MultibCompBtn", "Multi b", "", "multib", "Starting Multi b Computing"},
        {"FTCompBtn", "FiberTracking", "", "tracto", "Starting Fibertracking Computing"},
        {"DCECompBtn", "DCE", "", "dce", "Starting DCE Computing"},
        {"DSCCompBtn", "DSC", "", "dsc", "Starting DSC Computing"},
        {"ASLCompBtn", "ASL", "", "asl", "Starting ASL Computing"},
        {"HMRCompBtn", "CT Perfusion", "", "", "Starting CT Perfusion Computing"},
        {"fMRICompBtn", "fMRI", "", "fmrimap", "Starting fMRI Computing"},
        {"RSFMRICompBtn", "RS fMRI", "", "rsfmrimap", "Starting Resting State fMRI Computing"},
        {"StrokeDiffBtn", "Stroke Diff", "Stroke Diffusion Anlysis", "strokedwi", "Starting Stroke Diffusion Process"},
        {"StrokePerfBtn", "Stroke Perf", "Stroke Perfusion Analysis", "strokepwi", "Starting Stroke Perfusion Process"},
        {"CellsDiffBtn", "Cells Diff", "Cellular Infiltration Diffusion Analysis", "cellsdwi",
         "Starting Cells Diffusion Process"},
        {"AngioGenesisBtn", "Angiogenesis", "Angiogenesis Perfusion Analysis", "cellspwi",
         "Starting Angiogenesis Perfusion Process"},
        {"VBMBtn", "T1 Atrophy", "Compute Atrophy Estimate", "vbm", "Starting T1 Atrophy Process"},
        {"FlairBtn", "Flair Lesions", "Flair Lesions Analysis", "flair", "Starting Flair Lesions Process"},
        {"FctCtmBtn", "fMRI", "Functional Connectomic Analysis", "fctctm", "Starting fMRI Process"},
        {"RSFctCtmBtn", "RS fMRI", "Resting State Functional Connectomic Analysis", "rsfctctm",
         "Starting RSfMRI Process"},
        {"StctCtmBtn", "DTI & FT", "Structural Connectom Analysis", "stctctm", "Starting DTI & FT Process"},
        {"BFBtn", "Brain Func.", "Brain Functions Analysis", "brainfunctions", "Starting Brain Functions Process"},
    };
    return modules;
}

// The selection is kept as a function and asked at each click, so a run uses what is selected at
// that moment.
AnalysisLauncher::AnalysisLauncher(ExchangeFolders folders, Prompter& prompter, ConsoleHooks hooks,
                                   std::function<AnalysisSelection()> selection, AnalysisSettings settings,
                                   QObject* parent)
    : QObject(parent),
      folders_(std::move(folders)),
      prompter_(prompter),
      hooks_(std::move(hooks)),
      selection_(std::move(selection)),
      settings_(std::move(settings)) {}

AnalysisLauncher::~AnalysisLauncher() { release(); }

void AnalysisLauncher::release() {
    // Set before the wait, so that calls delivered during it find the flag up and startThread
    // refuses new work.
    released_.store(true);
    if (!thread_) return;
    // The thread may be waiting for one of its calls on this (the GUI) thread: those are
    // delivered here, and do nothing now, until it has ended.
    while (!thread_->wait(QDeadlineTimer(20))) QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Only now has the thread ended; destroying a QThread that is still running aborts the
    // process.
    thread_.reset();
}

QString AnalysisLauncher::notInstalled(const QString& first) const {
    return first + QStringLiteral(": ") + settings_.contactAddress;
}

bool AnalysisLauncher::refusedWhileRunning() {
    if (!running_.load()) return false;
    prompter_.showMessage(QStringLiteral("Only one process a time. Please wait for current running process to complete!"));
    return true;
}

// Checks in a fixed order, program, selection, running process, and shows a message only for the
// first that fails. True means that the caller may start its run.
bool AnalysisLauncher::checkBeforeRun(const QString& programPath, const QString& noSelectionMessage) {
    if (!QFileInfo::exists(programPath)) {
        // The program's file name decides which of the two messages is shown.
        prompter_.showMessage(notInstalled(QFileInfo(programPath).fileName() == QLatin1String("Hemora")
                                               ? QStringLiteral("CT Perfusion Software not installed. Please contact Marvolt")
                                               : QStringLiteral("Quovera not installed. Please contact Marvolt")));
        return false;
    }
    if (selection_().SELECTEDSERIEFILE.isEmpty()) {
        prompter_.showMessage(noSelectionMessage);
        return false;
    }
    return !refusedWhileRunning();
}

void AnalysisLauncher::startThread(ProcessOptions command, const QString& startText, const QString& seriesFolder) {
    if (released_.load()) return;
    // Raised here rather than in the thread, so that a second click is refused even before the
    // worker has begun to run.
    running_.store(true);
    // The previous run's thread has cleared the flag and is at its very end.
    if (thread_) thread_->wait();
    // The copy has to be made before the command is moved into the thread below.
    lastCommand_ = command;
    ConsoleHooks hooks = hooks_;
    // Replaces the busy hook in this run's copy only; hooks_ keeps its own. Qt stacks override
    // cursors, so each call with true needs one with false, or the wait cursor stays.
    hooks.busy = [](bool on) {
        if (on)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    };
    thread_ = std::make_unique<TProcThread>(std::move(command), startText, folders_, seriesFolder, std::move(hooks),
                                            this, running_, released_, settings_.readyLimit);
    thread_->start();
}

void AnalysisLauncher::moduleButtonClick(const QString& button) {
    const AnalysisModule* module = nullptr;
    for (const AnalysisModule& m : analysisModules())
        if (button == QLatin1String(m.button)) module = &m;
    // A name that is not in the table is ignored without a message.
    if (!module) return;
    if (!*module->keyword) {
        HMRCompBtnClick();
        return;
    }
    const QString program = folders_.appFolder + QStringLiteral("QuoveraNoGUI");
    if (!checkBeforeRun(program, QStringLiteral("Select a serie to be processed first!"))) return;
    ProcessOptions command;
    command.program = local(program);
    // The keyword is what tells the modules apart: "ADCCompBtn" runs the program with "macro
    // docker adc".
    command.arguments = {"macro", "docker", module->keyword};
    // The suite finds docker.ini, and the perfusion program dbdefaults.ini, in its working folder.
    command.workingFolder = local(folders_.appFolder);
    startThread(std::move(command), QLatin1String(module->startText), folderOf(selection_().SELECTEDSERIEFILE));
}

void AnalysisLauncher::HMRCompBtnClick() {
    const QString program = folders_.appFolder + QStringLiteral("Hemora");
    if (!checkBeforeRun(program, QStringLiteral("Select a serie to be processed first!"))) return;
    // Asked once, so that the list and the folder given to the thread come from the same
    // selection.
    const AnalysisSelection chosen = selection_();
    // The series' slice-ordered list, written when the series was selected; images filed
    // into the series since then removed it, and it is written again from the whole folder.
    const QString seriesFolder =
        folderOf(chosen.firstSeriesFile.isEmpty() ? chosen.SELECTEDSERIEFILE : chosen.firstSeriesFile);
    // Called for the list file it leaves in the folder, not for its result; the program below
    // receives that file's path as its only argument.
    folderFilesInDisplayOrder(seriesFolder, folders_.appFolder);
    const QString seriesList = seriesFolder + QLatin1String(kIndexFileName);
    ProcessOptions command;
    command.program = local(program);
    command.arguments = {local(seriesList)};
    command.workingFolder = local(folders_.appFolder);
    // The thread gets the folder of the selected file, which can differ from that of the list:
    // with "/store/s1/a.dcm" as first file and "/store/s2/b.dcm" selected, the list lies in s1 and
    // the thread receives s2.
    startThread(std::move(command), QStringLiteral("Starting CT Perfusion Computing"),
                folderOf(chosen.SELECTEDSERIEFILE));
}

// Fills the input folder and starts the viewer as a detached process. No worker thread is involved
// and running_ stays false, so an open viewer does not block later analyses.
void AnalysisLauncher::RunQVBtnClick() {
    const QString program = folders_.appFolder + QStringLiteral("Quovera");
    if (!QFileInfo::exists(program)) {
        prompter_.showMessage(notInstalled(QStringLiteral("Quovera not installed. Please contact Marvolt")));
        return;
    }
    const AnalysisSelection chosen = selection_();
    if (chosen.SELECTEDSERIEFILE.isEmpty()) {
        prompter_.showMessage(QStringLiteral("Select a serie to be displayed first!"));
        return;
    }
    // Has to come before the folders are emptied, because a run in progress is still using them.
    if (refusedWhileRunning()) return;
    EmptydcmshareDir(folders_);
    const QStringList notCopied = CopyFileToDcmIn(folders_, folderOf(chosen.SELECTEDSERIEFILE));
    hooks_.writelog(QStringLiteral("Starting Quovera with ") + chosen.SELECTEDPATIENT + QStringLiteral(" / ") +
                    QString::number(chosen.SELECTEDSERIENUM));
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    hooks_.clear();
    hooks_.show(QStringLiteral("Starting Quovera, Please Wait..."));
    hooks_.show(QString(32, QLatin1Char('-')));
    // The failures were gathered before clear(), and are shown only now so that it does not wipe
    // them.
    for (const QString& file : notCopied) hooks_.show(QStringLiteral("Unable to copy ") + file);
    // Lets the cursor and the console lines appear before the start, which runs on this same
    // thread.
    QCoreApplication::processEvents();

    ProcessOptions command;
    command.program = local(program);
    command.arguments = {"macro", "docker"};
    command.workingFolder = local(folders_.appFolder);
    command.output = ChildOutput::Inherit;
    command.ownSession = true;
    command.survivesBrokenPipe = true;
    lastCommand_ = command;
    ChildProcess child;
    if (child.start(command))
        child.detach();
    else
        hooks_.show(QStringLiteral("Unable to start Quovera: ") + QString::fromStdString(child.error()));
    // Reached whether or not the start succeeded, and undoes the one override set above.
    QGuiApplication::restoreOverrideCursor();
}

// Imports the results by hand: the report is converted first, so that the new document is among
// the files staged. Everything runs on the calling thread.
void AnalysisLauncher::Button1Click() {
    if (refusedWhileRunning()) return;
    for (const QString& line : convertpdf2dcm(folders_)) hooks_.show(line);
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // No cancel flag is passed, so each result that never settles holds this call for the full
    // readyLimit.
    const ImportResult imported = batchimportdcm(folders_, settings_.readyLimit);
    QGuiApplication::restoreOverrideCursor();
    for (const QString& line : imported.messages) hooks_.show(line);
}

}  // namespace qv
