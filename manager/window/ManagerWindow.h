#pragma once
// The main window: start-up of the store, the patient and series grids over the image
// index, the process console, the button row and the 10-second timer.
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "manager/analysis/AnalysisLauncher.h"
#include "viewer/render/AsStoredSlice.h"
#include "manager/store/AuditLog.h"
#include "manager/store/DbDefaults.h"
#include "manager/store/FileReadiness.h"
#include "manager/store/ImageIndex.h"
#include "manager/store/SeriesListQuery.h"
#include "manager/store/StagingSorter.h"
#include "manager/store/StoreFolders.h"
#include "manager/store/StoreMaintenance.h"
#include "manager/network/StorageListener.h"
#include "manager/window/ViewerLink.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace qv {

class FileChooser;
class ImportExportMenu;
class ModulePages;
class Prompter;
class RemoteNodesPage;
class SeriesPreview;
class StoreGrid;

// The selection that the grids' actions work on. A patient is its name and its ID: two
// patients of one name are two rows and two selections.
struct GridSelection {
    QString ROWPATNAME;
    QString SELECTEDPATIENT;
    QString selectedPatientId;
    int ROWSERNUM = 0;
    QString ROWSERFILE;
    int SELECTEDSERIENUM = 0;
    QString SELECTEDSERIEFILE;  // empty: no series selected yet
    bool INITIALSTATE = false;  // the patient grid has been filled once
    QString PATIENTORDERTYPE = QStringLiteral("Patient_Name");
    QString SERIESORDERTYPE = QStringLiteral("Serie_Number");

    PatientKey selectedPatientKey() const { return {SELECTEDPATIENT, selectedPatientId}; }
};

class ManagerWindow : public QMainWindow {
    Q_OBJECT
public:
    // The start-up: appFolder is the executable's folder, homeDir the user's home folder.
    // HRFASTDISPSTATE: the viewer's high-resolution fast-display switch, which the previews'
    // annotation follows; the application owns it.
    ManagerWindow(const QString& appFolder, const QString& homeDir, Prompter& prompter, const bool& HRFASTDISPSTATE,
                  QWidget* parent = nullptr);
    ~ManagerWindow() override;

    const StoreFolders& folders() const { return folders_; }
    const LocalAndRemoteNodes& nodes() const { return nodes_; }
    const GridSelection& selection() const { return selection_; }
    ImageIndex& index() { return *index_; }
    AuditLog& audit() { return *audit_; }
    QString chosenNodeAET() const { return DICOMNODEAET_; }
    StorageListener& storageListener() { return listener_; }
    // The analysis buttons and the background thread.
    AnalysisLauncher& analysis() { return *analysis_; }

    // The settings window, which exists only after the main window.
    void setSettingsWindow(QWidget* settings) { settingsWindow_ = settings; }
    // The viewer's side of the window's requests; the application sets it.
    void setViewerLink(ViewerLink* viewer) { viewerLink_ = viewer; }
    ViewerLink* viewerLink() const { return viewerLink_; }
    const bool& HRFASTDISPSTATE() const { return HRFASTDISPSTATE_; }
    // Reads one image header for the re-index; the DICOM reader unless replaced.
    void setHeaderReader(HeaderReader reader) { headerReader_ = std::move(reader); }

    void writelog(const QString& message);
    // Inserts one row; a file that does not exist is logged and skipped.
    bool addtodatabase(const DICOMdata& header, const QString& storedFile);

    void refreshdbdisplay();
    void refreshseriesdisplay();
    // The image files of the selected grid rows, sorted and without duplicates.
    QStringList SelectGridFiles();

    QMenu* openSeriesMenu() const { return OpenSerMn; }

    // The file dialogs of the import and export; the real dialogs unless replaced.
    void setFileChooser(std::unique_ptr<FileChooser> chooser);
    // One pass of the staging-folder sorter.
    void dcmfilesort();
    StagingSorter& sorter() { return *sorter_; }
    // The selected series' files in display order; none before the first series selection.
    const std::optional<QStringList>& SERFILELST() const { return SERFILELST_; }
    // The viewer's series list replaces it when a line is pressed.
    void setSERFILELST(QStringList files) { SERFILELST_ = std::move(files); }
    // The viewer's series list's own connection to the index, and the file behind each line.
    SeriesListQuery& seriesListQuery() { return *seriesList_; }

    // The record and slices of the last file previewed or rendered as stored.
    AsStoredSliceState& sharedSlice() { return sharedSlice_; }

    void appendConsoleLine(const QString& text);
    QString consoleText() const;
    // Runs a command line, split into words at blanks outside double quotes and started
    // without a shell, and appends its output (standard error merged) to the end of the
    // console as it comes; pending events run meanwhile.
    void RunProcess(const QString& CMDSTR);

signals:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The handlers of the window's buttons, menus, timer and events; the widgets reach them.
    // Opens the series of the selected rows in the viewer.
    void VisualBtnClick();
    // The two items of the viewer-opening menu, which nothing shows: they only move the marks.
    void EmptyOpenSerMnClick();
    void SelectOpenSerMnClick();
    void PatDelBtnClick();
    void ClearBtnClick();
    void ReIndexdbBtnClick();
    void SettingsBtnClick();
    // The "Filming" button: shows or hides the filming window.
    void BitBtn1Click();
    void ExitBtnClick();
    void FormDropFiles(const QStringList& paths);
    // Import and export of the remote-nodes page (the mode is the menu's tick), and the
    // anonymisation of the selected series.
    void IONodeBtnClick();
    void ImportDcmMnClick();
    void RegExportMnClick();
    void DDirExportMnClick();
    void AnonymBtnClick();
    void anonymize();
    // One tick of the 10-second timer.
    void DCMTimerTimer();
    void FormResize();
    // DICOM network exchange with the remote nodes (ManagerNetwork.cpp).
    void EventDcmMnClick(int node);  // a click on the node menu's item for DCMNODES[node]
    void QueryDcmFromNode();
    void RetrieveDcmFromNode();
    void PatSendBtnClick();
    // The hidden button's send of the analyses' DICOM results to the chosen node.
    void UpdateBtnClick();
    // Sends the files one by one to the chosen node, telling each on the console.
    void sendToChosenNode(const QStringList& files);
    void DcmRetrieveBtnClick();
    void CloseFilePageBtnClick();

    void buildControls();
    // A row chosen in a grid, by a click or by Enter.
    void GlobalGridClick(int row);
    void SeriesGridClick(int row);
    // The series selection of a click (or of Enter) on a series row.
    void SeriesGridCellClick();
    // The end of a series drag: released over the viewer it is the viewer's; released anywhere
    // else outside this window, the selected files are copied to the Desktop folder.
    void SeriesGridMouseUp(const QPoint& globalPos);
    void GlobalGridTitleClick(int column);
    void SeriesGridTitleClick(int column);
    // The preview of the selected series: one file per scroll-bar position.
    void ImageScbChange();
    void displayselecteddcm(int FINDEX);
    void ExportDcmMnClick();
    void buildNodesMenu();
    void buildOpenSeriesMenu();
    void Deletedbase();
    void closeGridQueries();
    void enableModuleButtons();
    void startStorageListener();
    void stopStorageListener();
    void connectNetworkControls();
    // Unpacks a ZIP archive into the staging folder; entries left out go to the console.
    void stageArchive(const QString& archive);
    void buildImportExportMenu();
    void importDicomDir(const QString& dicomdir);

    Prompter& prompter_;
    const bool& HRFASTDISPSTATE_;
    ViewerLink* viewerLink_ = nullptr;
    StoreFolders folders_;
    LocalAndRemoteNodes nodes_;
    GridSelection selection_;
    QString DICOMNODEAET_, DICOMNODEIP_, DICOMNODEPORT_;
    QString dialogFolder_;
    std::unique_ptr<FileChooser> chooser_;
    std::unique_ptr<ImageIndex> index_;
    std::unique_ptr<SeriesListQuery> seriesList_;
    AuditLog* audit_ = nullptr;
    FileReadiness readiness_;
    StorageListener listener_;
    HeaderReader headerReader_;
    std::unique_ptr<StagingSorter> sorter_;
    QString lastSortError_;  // the sorter's last failure, told once
    std::unique_ptr<AnalysisLauncher> analysis_;
    std::optional<QStringList> SERFILELST_;
    AsStoredSliceState sharedSlice_;
    QWidget* settingsWindow_ = nullptr;

    QWidget* central_ = nullptr;
    ModulePages* MainPageCtrl = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* QVImg = nullptr;
    StoreGrid* GlobalGrid = nullptr;
    StoreGrid* SeriesGrid = nullptr;
    QPlainTextEdit* OutputMem = nullptr;
    SeriesPreview* DispImg = nullptr;
    QWidget* LowPanel = nullptr;
    std::vector<QPushButton*> lowButtons_;
    RemoteNodesPage* FilesPageCtrl = nullptr;
    QMenu* DcmNodesMn = nullptr;
    QMenu* OpenSerMn = nullptr;
    QAction* EmptyOpenSerMn = nullptr;
    QAction* SelectOpenSerMn = nullptr;
    std::array<QAction*, kMaxDicomNodes> nodeItems_{};
    ImportExportMenu* IOMn = nullptr;
    QTimer* DCMTimer = nullptr;
};

}  // namespace qv
