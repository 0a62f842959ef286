// The main window's import, export and anonymisation, and the files dropped onto it.
#include "manager/window/ManagerWindow.h"
#include "manager/window/ImportExportMenu.h"
#include "manager/window/RemoteNodesPage.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include "manager/exchange/Anonymiser.h"
#include "dialogs/BusyCursor.h"
#include "manager/exchange/DicomDirImport.h"
#include "manager/exchange/DicomExport.h"
#include "dialogs/FileChooser.h"
#include "dialogs/MenuMarks.h"
#include "dialogs/Prompter.h"
#include "manager/store/StagingHandOver.h"
#include "manager/exchange/ZipImport.h"

namespace qv {

namespace {

// The import compares extensions without regard to case: media and other systems write
// "STUDY.ZIP", which would otherwise be staged as one unreadable image.
bool isZipArchive(const QString& path) { return path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive); }

bool isDicomFileName(const QString& path) { return path.endsWith(QLatin1String(".dcm"), Qt::CaseInsensitive); }

}  // namespace

// Takes ownership and destroys the chooser set before. IONodeBtnClick() uses the chooser without a
// null test, so one must be in place by then.
void ManagerWindow::setFileChooser(std::unique_ptr<FileChooser> chooser) { chooser_ = std::move(chooser); }

void ManagerWindow::buildImportExportMenu() {
    IOMn = new ImportExportMenu(this);
    connect(IOMn->RegExportMn, &QAction::triggered, this, &ManagerWindow::RegExportMnClick);
    connect(IOMn->DDirExportMn, &QAction::triggered, this, &ManagerWindow::DDirExportMnClick);
    connect(IOMn->ImportDcmMn, &QAction::triggered, this, &ManagerWindow::ImportDcmMnClick);
    connect(IOMn, &ImportExportMenu::exportChosen, this, &ManagerWindow::ExportDcmMnClick);

    // A click runs the ticked mode; the menu that sets it opens on the right button.
    QPushButton* button = FilesPageCtrl->buttons[2];
    // This is the button that connectNetworkControls() leaves without a handler.
    button->setToolTip(QStringLiteral("Export/Import Dicom Files"));
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QPushButton::clicked, this, &ManagerWindow::IONodeBtnClick);
    connect(button, &QPushButton::customContextMenuRequested, this,
            [this, button](const QPoint& at) { IOMn->popup(button->mapToGlobal(at)); });
    // The caption names what a click does: the mode ticked in the menu.
    const auto nameMode = [button](bool import) {
        button->setText(import ? QStringLiteral("Import") : QStringLiteral("Export"));
    };
    // Called once by hand, because toggled comes only when the tick changes. Import's tick alone
    // decides the caption, whichever handler below sets it.
    nameMode(IOMn->ImportDcmMn->isChecked());
    connect(IOMn->ImportDcmMn, &QAction::toggled, button, nameMode);
}

void ManagerWindow::ImportDcmMnClick() {
    // The marks are set outright, not flipped, so choosing the ticked item again leaves it ticked.
    // They come before the last call, which reads them to decide what to do.
    setMenuMarks(IOMn->ImportDcmMn, true);
    for (QAction* item : {IOMn->ExportDcmMn, IOMn->RegExportMn, IOMn->DDirExportMn}) setMenuMarks(item, false);
    IONodeBtnClick();
}

void ManagerWindow::ExportDcmMnClick() {
    // Unlike the other three items, this one only sets the mode and starts nothing. A layout that
    // is still ticked stays: DICOMDIR remains DICOMDIR, while after an import the choice falls
    // back to Regular.
    setMenuMarks(IOMn->ExportDcmMn, true);
    setMenuMarks(IOMn->ImportDcmMn, false);
    // An export always has a layout: the import took both marks away.
    if (!IOMn->RegExportMn->isChecked() && !IOMn->DDirExportMn->isChecked()) setMenuMarks(IOMn->RegExportMn, true);
}

void ManagerWindow::RegExportMnClick() {
    setMenuMarks(IOMn->RegExportMn, true);
    setMenuMarks(IOMn->DDirExportMn, false);
    // The parent item is marked along with its layout, so that both levels of the menu show an
    // export.
    setMenuMarks(IOMn->ExportDcmMn, true);
    setMenuMarks(IOMn->ImportDcmMn, false);
    IONodeBtnClick();
}

void ManagerWindow::DDirExportMnClick() {
    setMenuMarks(IOMn->DDirExportMn, true);
    setMenuMarks(IOMn->RegExportMn, false);
    setMenuMarks(IOMn->ExportDcmMn, true);
    setMenuMarks(IOMn->ImportDcmMn, false);
    IONodeBtnClick();
}

void ManagerWindow::stageArchive(const QString& archive) {
    const UnzipResult result = UnzipFile(archive, folders_.STOREPATH);
    // An error and skipped entries are reported separately, as one archive can give both.
    if (!result.error.isEmpty()) appendConsoleLine(result.error);
    for (const QString& entry : result.skipped) appendConsoleLine(QStringLiteral("Not imported: ") + entry);
}

void ManagerWindow::IONodeBtnClick() {
    if (IOMn->ImportDcmMn->isChecked()) {
        const std::optional<QStringList> chosen = chooser_->chooseFiles(QStringLiteral("Importing Files from..."), dialogFolder_);
        // A dialog without an answer and an empty choice both end here without a message.
        if (!chosen || chosen->isEmpty()) return;
        // Only the first chosen file decides this. If it is a DICOMDIR, the other chosen files are
        // not looked at, since the directory itself names the files to import.
        if (QFileInfo(chosen->first()).fileName().toLower() == QLatin1String("dicomdir")) {
            importDicomDir(chosen->first());
            return;
        }
        BusyCursor busy;
        for (const QString& file : *chosen) {
            if (isZipArchive(file)) {
                stageArchive(file);
                continue;
            }
            QString error;
            // An empty result means the copy failed and error holds the reason. The loop goes on,
            // so one bad file does not hold back the rest.
            if (stageCopyAs(file, folders_.STOREPATH, stagedNameFor(file), &error).isEmpty()) appendConsoleLine(error);
        }
        return;
    }

    const std::optional<QString> folder =
        chooser_->chooseFolder(QStringLiteral("Select a folder to export the Dicom Files..."), dialogFolder_);
    // The folder is asked for before the selection is looked at, so a user with no rows selected
    // learns of it only after choosing one.
    if (!folder || folder->isEmpty()) return;
    const QStringList files = SelectGridFiles();
    if (files.isEmpty()) {
        prompter_.showMessage(QStringLiteral("No series selected: nothing was exported"));
        return;
    }
    ExportResult result;
    {
        // The block ends the busy cursor before the result is shown.
        BusyCursor busy;
        result = IOMn->DDirExportMn->isChecked()
                     ? exportWithDicomDir(files, folders_.STOREPATH, *folder, folders_.APPFOLDERPATH)
                     : exportRegular(files, folders_.STOREPATH, *folder);
    }
    if (result.ok()) {
        prompter_.showMessage(QStringLiteral("Files successfully exported to selected folder"));
        return;
    }
    // The console gets the whole list and the box only the first entry, so a result that is not
    // ok() must hold at least one failure. With 3 files of which one fails, the box says "2 of 3
    // file(s) copied".
    for (const QString& failure : result.failures) appendConsoleLine(failure);
    prompter_.showMessage(QStringLiteral("Export to %1 failed: %2 of %3 file(s) copied.\n%4")
                              .arg(*folder)
                              .arg(result.copied)
                              .arg(files.size())
                              .arg(result.failures.first()));
}

void ManagerWindow::importDicomDir(const QString& dicomdir) {
    BusyCursor busy;
    const MediaFiles media = listDicomDirFiles(dicomdir);
    if (!media.error.isEmpty()) appendConsoleLine(QStringLiteral("DICOMDIR: ") + media.error);
    // A medium none of whose files resolves gets a preview of its title alone: the question
    // that follows then stages nothing.
    for (const QString& id : media.missing) appendConsoleLine(QStringLiteral("Not found on the medium: ") + id);
    // The preview uses the same tree as the remote search. A later search clears it.
    ddirtreeview(FilesPageCtrl->DcmTreeView, media.files);
    // Lets the tree be painted before the question below stops this method.
    QCoreApplication::processEvents();
    // Nothing has been copied so far, so a "no" leaves the store as it was.
    if (!prompter_.askYesNo(QStringLiteral("Importing Dicom files into DataBase..."), QStringLiteral("Are you Sure ?")))
        return;
    const StagingResult staged = stageFiles(media.files, folders_.STOREPATH);
    for (const QString& failure : staged.failures) appendConsoleLine(failure);
}

void ManagerWindow::FormDropFiles(const QStringList& paths) {
    BusyCursor busy;
    // Folders, vanished paths and files of other types are passed over without a message. The base
    // name is kept up to its last dot: "SCAN.1.DCM" is staged as "SCAN.1.dcm".
    for (const QString& path : paths) {
        const QFileInfo source(path);
        if (!source.isFile()) continue;
        // The archive is read where it lies: no copy of it is left behind in the staging folder.
        if (isZipArchive(path)) {
            stageArchive(path);
        } else if (isDicomFileName(path)) {
            // Staged under the lower-case extension the sorter looks for.
            const QString name = source.completeBaseName() + QStringLiteral(".dcm");
            QString error;
            if (stageCopyAs(path, folders_.STOREPATH, name, &error).isEmpty()) appendConsoleLine(error);
        }
    }
}

void ManagerWindow::AnonymBtnClick() { anonymize(); }

void ManagerWindow::anonymize() {
    const std::optional<QString> typed = prompter_.askText(QStringLiteral("Please Type in the Anonymized Patient Name"),
                                                           QStringLiteral("Serie Anonymizing"), QString());
    // Only a missing answer stops here. An empty name goes on to anonymisedPatientName().
    if (!typed) return;
    // One ID and one name are made for the whole run, so that the images of the series stay
    // together under one patient.
    const QString patientId = newAnonymousPatientId();
    const QString patientName = anonymisedPatientName(*typed);
    // Lets the closed dialog disappear from the screen before the work below blocks the window.
    QCoreApplication::processEvents();
    AnonymisationResult result;
    {
        BusyCursor busy;
        writelog(QStringLiteral("Anonimizing ") + selection_.SELECTEDPATIENT + QStringLiteral(" / ") +
                 QString::number(selection_.SELECTEDSERIENUM) + QStringLiteral(" to ") + patientName);
        result = anonymiseSeries(SelectGridFiles(), patientName, patientId, folders_.STOREPATH, folders_.APPFOLDERPATH);
    }
    // Success is silent; only images that failed are reported.
    if (result.failures.isEmpty()) return;
    for (const QString& failure : result.failures) appendConsoleLine(failure);
    prompter_.showMessage(QStringLiteral("Anonymization incomplete: %1 image(s) were not anonymized and not stored.\n%2")
                              .arg(result.failures.size())
                              .arg(result.failures.first()));
}

}  // namespace qv
