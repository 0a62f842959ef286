/*
 * Runs the manager's main window: it lists the patients and series of an image index in two grids,
 * previews the chosen series, and turns clicks, file drops and a ten-second timer into work on the
 * store. The shared state is selection_: clicks write it, and refreshdbdisplay and
 * refreshseriesdisplay query the grids from it and highlight the chosen rows again. A series click
 * runs through SeriesGridClick, SeriesGridCellClick, ImageScbChange and displayselecteddcm to
 * reach the preview. Deleting and re-indexing follow one order: release the grids' queries, change
 * the index and the files, then refresh both grids.
 */
#include "manager/window/ManagerWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cmath>
#include <exception>
#include <new>

#include "common/DicomReader.h"
#include "dialogs/BusyCursor.h"
#include "manager/store/DesktopCopy.h"
#include "dialogs/FileChooser.h"
#include "dialogs/MenuMarks.h"
#include "manager/store/SeriesOrdering.h"
#include "viewer/render/SliceAnnotation.h"
#include "viewer/render/SliceColouring.h"
#include "manager/store/LineFile.h"
#include "dialogs/Prompter.h"
#include "manager/window/ModulePages.h"
#include "manager/window/RemoteNodesPage.h"
#include "manager/window/SeriesPreview.h"
#include "manager/window/StoreGrid.h"
#include "tools/ContactAddress.h"
#include "tools/ProcessLauncher.h"

namespace qv {

namespace {

// Sizes of the fixed parts of the window; the grids, the console and the button row take
// the rest (FormResize).
constexpr int kPageWidth = 270;
constexpr int kPageHeight = 560;
constexpr int kLogoHeight = 120;
// The preview is 170 pixels square and the console beside it as high.
constexpr int kConsoleHeight = 170;
constexpr int kPreviewSide = 170;
constexpr int kSliceBarWidth = 16;
constexpr int kButtonRowHeight = 40;
constexpr int kNodesPageWidth = 300;
// Passed with readiness_ when the store is wiped or re-indexed. Files still being written come
// back in the result's notReady list, and the user is told how many there were.
constexpr std::chrono::seconds kReadinessLimit{10};
// The console keeps its last lines only: every audit entry copies all of it, and a fault that
// repeats each tick must not grow the log without end.
constexpr int kConsoleLines = 1000;

// In the default rounding mode nearbyint sends a half to the even neighbour: 286.5 becomes 286 and
// 287.5 becomes 288. FormResize meets such halves whenever the height left for the two grids is
// odd.
int pixelsHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// QSqlQueryModel may load a long result in batches, and rowCount counts only what is loaded.
// Without this loop the searches for the chosen patient or series would miss rows further down.
void fetchAll(QSqlQueryModel* model) {
    while (model->canFetchMore()) model->fetchMore();
}

// Looks the column up by name, so the order of columns in the query does not matter. A name the
// query lacks yields an empty string, not an error.
QString fieldOf(const QSqlQueryModel* model, int row, const QString& column) {
    return model->record(row).value(column).toString();
}

// A patient is name and ID together, so two people of the same name stay apart in selections,
// queries and deletions.
PatientKey patientOf(const QSqlQueryModel* patients, int row) {
    return {fieldOf(patients, row, QStringLiteral("Patient_Name")),
            fieldOf(patients, row, QStringLiteral("Patient_ID"))};
}

// Ends in a slash like the other folder strings here, so two results can be compared directly and
// serve as a series' folder in SeriesKey.
QString folderOfFile(const QString& file) { return QFileInfo(file).absolutePath() + QLatin1Char('/'); }

}  // namespace

ManagerWindow::ManagerWindow(const QString& appFolder, const QString& homeDir, Prompter& prompter,
                             const bool& HRFASTDISPSTATE, QWidget* parent)
    : QMainWindow(parent), prompter_(prompter), HRFASTDISPSTATE_(HRFASTDISPSTATE),
      chooser_(std::make_unique<DialogFileChooser>(this)) {
    setObjectName(QStringLiteral("QVManagerFrm"));
    setWindowTitle(QStringLiteral("Marvolt Suite: Manager"));
    setAcceptDrops(true);
    // Comes before the rest of the set-up because the steps below write to the console, fill the
    // grids and connect the module buttons, all of which are made here.
    buildControls();

    // File names are added to these folder strings by plain concatenation, here and in the other
    // methods, so each folder must end in a slash.
    folders_ = prepareStoreFolders(appFolder, homeDir);
    if (!folders_.message.isEmpty()) prompter_.showMessage(folders_.message);

    // A connection name of this window's own, so that windows in one process never share one.
    index_ = std::make_unique<ImageIndex>(folders_.DBPATH + QStringLiteral("dcmdata.db"),
                                          QStringLiteral("qvmanager-%1").arg(reinterpret_cast<quintptr>(this), 0, 16));
    // The database is created before it is checked. Both calls report by message, and an empty one
    // means there is nothing to tell the user; the set-up goes on in either case.
    if (const QString message = index_->createdbase(); !message.isEmpty()) prompter_.showMessage(message);
    if (const QString message = index_->checkdbase(); !message.isEmpty()) prompter_.showMessage(message);
    seriesList_ = std::make_unique<SeriesListQuery>(
        index_->fileName(), QStringLiteral("qvmanager-list-%1").arg(reinterpret_cast<quintptr>(this), 0, 16));

    // The log gets the console text through a callback, so each entry can take the text as it
    // stands at that moment.
    audit_ = new AuditLog(folders_.STOREPATH + QStringLiteral("audit.log"), [this] { return consoleText(); }, this);
    if (audit_->exists())
        writelog(QStringLiteral("Application Started by: ") + qEnvironmentVariable("USER"));
    else
        audit_->create();

    // An unreadable file counts as an empty list of lines, so LoadDBDefaults runs in any case and
    // nodes_ is set before buildNodesMenu reads it.
    nodes_ = LoadDBDefaults(readLines(folders_.APPFOLDERPATH + QStringLiteral("dbdefaults.ini")).value_or(QStringList{}));
    const QString marginFile = folders_.APPFOLDERPATH + QLatin1String(kStagingMarginFile);
    // The margin file is optional, and without it nothing is said. value(0) gives an empty string
    // for a file with no lines, which then goes through the same parsing. The default is kept in
    // bytes, and the shift by 20 divides it by 1048576 to print megabytes.
    if (const std::optional<QStringList> lines = readLines(marginFile)) {
        if (const std::optional<quint64> margin = stagingMarginFromLine(lines->value(0)))
            listener_.setFreeSpaceMargin(*margin);
        else
            appendConsoleLine(QStringLiteral("%1: \"%2\" is not a whole number of megabytes; the staging disk keeps "
                                             "its default margin of %3 MB.")
                                  .arg(QLatin1String(kStagingMarginFile), lines->value(0))
                                  .arg(kDefaultStagingMargin >> 20));
    }
    // Set before the listener starts, so that a report made during the start already reaches both
    // the console and the audit log.
    listener_.setSpaceReport([this](const QString& text) {
        appendConsoleLine(text);
        writelog(text);
    });
    startStorageListener();
    refreshdbdisplay();
    buildNodesMenu();
    connectNetworkControls();
    dialogFolder_ = folders_.HOMEDIR + QStringLiteral("Documents");
    loadAnnotationFont(folders_.APPFOLDERPATH);

    // Handed to reindexdbase, which gets its headers through this function. encodeName turns the
    // Qt string into the byte form the platform uses for file names.
    headerReader_ = [](const QString& file, DICOMdata& header) {
        return readDicomHeader(QFile::encodeName(file).toStdString(), header).headerRead();
    };

    sorter_ = std::make_unique<StagingSorter>(folders_.STOREPATH, folders_.APPFOLDERPATH, *index_,
                                              [this](const QString& message) { writelog(message); });

    // The last lambda reads the selection when it is called, so an analysis gets the series chosen
    // at that time and not the one at construction. With no file list the first file is passed as
    // an empty string.
    analysis_ = std::make_unique<AnalysisLauncher>(
        exchangeFoldersOf(folders_.STOREPATH, folders_.APPFOLDERPATH), prompter_,
        ConsoleHooks{[this] { OutputMem->clear(); }, [this](const QString& line) { appendConsoleLine(line); },
                     [this](const QString& message) { writelog(message); }, {}},
        [this] {
            return AnalysisSelection{selection_.SELECTEDSERIEFILE,
                                     SERFILELST_ && !SERFILELST_->isEmpty() ? SERFILELST_->first() : QString(),
                                     selection_.SELECTEDPATIENT, selection_.SELECTEDSERIENUM};
        },
        AnalysisSettings{.contactAddress = QString::fromStdString(
                             contactAddress(QFile::encodeName(folders_.APPFOLDERPATH).toStdString()))});
    // One handler serves all these buttons: the object name tells the launcher which module was
    // clicked, so renaming a button changes what it starts.
    for (QToolButton* button : MainPageCtrl->suiteButtons)
        connect(button, &QToolButton::clicked, this, [this, button] { analysis_->moduleButtonClick(button->objectName()); });
    connect(MainPageCtrl->HMRCompBtn, &QToolButton::clicked, this, [this] { analysis_->HMRCompBtnClick(); });
    connect(MainPageCtrl->RunQVBtn, &QToolButton::clicked, this, [this] { analysis_->RunQVBtnClick(); });
    connect(MainPageCtrl->VisualBtn, &QToolButton::clicked, this, &ManagerWindow::VisualBtnClick);
    connect(MainPageCtrl->Button1, &QPushButton::clicked, this, [this] { analysis_->Button1Click(); });
    buildOpenSeriesMenu();
    connect(MainPageCtrl->BitBtn1, &QToolButton::clicked, this, &ManagerWindow::BitBtn1Click);

    // Made after sorter_, because each tick goes through dcmfilesort, which uses sorter_ without
    // checking it.
    DCMTimer = new QTimer(this);
    DCMTimer->setObjectName(QStringLiteral("DCMTimer"));
    DCMTimer->setInterval(10000);
    connect(DCMTimer, &QTimer::timeout, this, &ManagerWindow::DCMTimerTimer);
    DCMTimer->start();

    resize(1280, 800);
    // Subtracting the window's own centre gives its top left corner. On a free area of 1920 by
    // 1080 at the origin the centres are (959, 539) and (639, 399), so the window goes to (320,
    // 140). Without a primary screen the position is left to the platform.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

ManagerWindow::~ManagerWindow() {
    // First, while the console still exists: a running analysis is let go, not stopped.
    analysis_.reset();
    stopStorageListener();
    // The grids are child widgets, which the base class destroys after this class's members,
    // index_ among them. Their queries are therefore let go here, while the database connection
    // still exists.
    closeGridQueries();
}

// No layouts are used: the sizes set here are the fixed ones, and FormResize reads them back from
// the widgets to work out the rest.
void ManagerWindow::buildControls() {
    central_ = new QWidget(this);
    setCentralWidget(central_);
    // The filter turns each resize of the central widget into a call of FormResize.
    central_->installEventFilter(this);

    MainPageCtrl = new ModulePages(central_);
    MainPageCtrl->setGeometry(0, 0, kPageWidth, kPageHeight);

    Panel1 = new QWidget(central_);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, kPageHeight, kPageWidth, kLogoHeight);
    QVImg = new QLabel(QStringLiteral("Marvolt"), Panel1);
    QVImg->setObjectName(QStringLiteral("QVImg"));
    QVImg->setToolTip(QStringLiteral("Program Settings"));
    QVImg->setAlignment(Qt::AlignCenter);
    QVImg->setGeometry(0, 0, kPageWidth, kLogoHeight);
    QVImg->installEventFilter(this);

    GlobalGrid = new StoreGrid(QStringLiteral("GlobalGrid"), central_);
    SeriesGrid = new StoreGrid(QStringLiteral("SeriesGrid"), central_);
    SeriesGrid->setDragOut(true);
    connect(GlobalGrid, &StoreGrid::rowChosen, this, &ManagerWindow::GlobalGridClick);
    connect(SeriesGrid, &StoreGrid::rowChosen, this, &ManagerWindow::SeriesGridClick);
    connect(GlobalGrid, &StoreGrid::titleClicked, this, &ManagerWindow::GlobalGridTitleClick);
    connect(SeriesGrid, &StoreGrid::titleClicked, this, &ManagerWindow::SeriesGridTitleClick);
    connect(SeriesGrid, &StoreGrid::dragReleased, this, &ManagerWindow::SeriesGridMouseUp);

    OutputMem = new QPlainTextEdit(central_);
    OutputMem->setObjectName(QStringLiteral("OutputMem"));
    OutputMem->setReadOnly(true);
    OutputMem->setMaximumBlockCount(kConsoleLines);
    // Only the height counts here. FormResize keeps it and replaces the width.
    OutputMem->resize(OutputMem->width(), kConsoleHeight);
    DispImg = new SeriesPreview(central_);
    DispImg->resize(kPreviewSide, kPreviewSide);
    DispImg->bar()->resize(kSliceBarWidth, kPreviewSide);
    connect(DispImg->bar(), &QScrollBar::valueChanged, this, &ManagerWindow::ImageScbChange);

    LowPanel = new QWidget(central_);
    LowPanel->setObjectName(QStringLiteral("LowPanel"));
    LowPanel->resize(LowPanel->width(), kButtonRowHeight);
    // The order of the rows is the order of the buttons from left to right, since FormResize
    // places lowButtons_ in turn. A row with a null handler would give a visible but disabled
    // button.
    const struct {
        const char* name;
        const char* caption;
        const char* hint;
        void (ManagerWindow::*handler)();
    } buttons[] = {
        {"SettingsBtn", "Settings", "Application Settings", &ManagerWindow::SettingsBtnClick},
        {"DcmRetrieveBtn", "Retrieve", "Retrieve from a Dicom Node", &ManagerWindow::DcmRetrieveBtnClick},
        {"PatSendBtn", "Send", "Send to a Dicom Node", &ManagerWindow::PatSendBtnClick},
        {"PatDelBtn", "Delete", "Delete selected Patient(s)", &ManagerWindow::PatDelBtnClick},
        {"ReIndexdbBtn", "Re-Index", "Re-Index DataBase", &ManagerWindow::ReIndexdbBtnClick},
        {"ClearBtn", "Clear", "Delete DataBase and Dicom Files", &ManagerWindow::ClearBtnClick},
        {"AnonymBtn", "Anonymize", "Anonymize Serie(s)", &ManagerWindow::AnonymBtnClick},
        {"ExitBtn", "Exit", "Exit", &ManagerWindow::ExitBtnClick},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QLatin1String(b.caption), LowPanel);
        button->setObjectName(QLatin1String(b.name));
        button->setToolTip(QLatin1String(b.hint));
        if (b.handler)
            connect(button, &QPushButton::clicked, this, b.handler);
        else
            button->setEnabled(false);
        lowButtons_.push_back(button);
    }

    // While this page is hidden FormResize counts its width as zero and the grids take the space.
    FilesPageCtrl = new RemoteNodesPage(kNodesPageWidth, central_);
    FilesPageCtrl->hide();
}

void ManagerWindow::buildNodesMenu() {
    DcmNodesMn = new QMenu(this);
    DcmNodesMn->setObjectName(QStringLiteral("DcmNodesMn"));
    // A click on the ticked node unticks it: at most one node is chosen, possibly none.
    auto* group = new QActionGroup(this);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // Every node gets an action, even one without a title, so that a position in nodeItems_ and
    // the number stored in the action both match the position in DCMNODES. Only titled nodes are
    // put in the menu.
    for (int i = 0; i < kMaxDicomNodes; ++i) {
        auto* item = new QAction(nodes_.DCMNODES[i].AET, this);
        item->setCheckable(true);
        item->setData(i);
        group->addAction(item);
        nodeItems_[i] = item;
        if (!nodes_.DCMNODES[i].AET.isEmpty()) DcmNodesMn->addAction(item);
    }
    buildImportExportMenu();
}

void ManagerWindow::buildOpenSeriesMenu() {
    OpenSerMn = new QMenu(this);
    OpenSerMn->setObjectName(QStringLiteral("OpenSerMn"));
    EmptyOpenSerMn = OpenSerMn->addAction(QStringLiteral("Open Visualize without Serie(s)"));
    EmptyOpenSerMn->setObjectName(QStringLiteral("EmptyOpenSerMn"));
    SelectOpenSerMn = OpenSerMn->addAction(QStringLiteral("Open Visualize with Selected Serie(s)"));
    SelectOpenSerMn->setObjectName(QStringLiteral("SelectOpenSerMn"));
    setMenuMarks(EmptyOpenSerMn, false);
    setMenuMarks(SelectOpenSerMn, true);
    connect(EmptyOpenSerMn, &QAction::triggered, this, &ManagerWindow::EmptyOpenSerMnClick);
    connect(SelectOpenSerMn, &QAction::triggered, this, &ManagerWindow::SelectOpenSerMnClick);
}

// This handler and SelectOpenSerMnClick keep the two entries exclusive by hand: each marks its own
// and unmarks the other. They are not in an action group, so a third entry would have to be
// handled in both.
void ManagerWindow::EmptyOpenSerMnClick() {
    setMenuMarks(EmptyOpenSerMn, true);
    setMenuMarks(SelectOpenSerMn, false);
}

void ManagerWindow::SelectOpenSerMnClick() {
    setMenuMarks(SelectOpenSerMn, true);
    setMenuMarks(EmptyOpenSerMn, false);
}

void ManagerWindow::VisualBtnClick() {
    // The menu's choice is not consulted: the viewer always opens with the selected series.
    BusyCursor busy;
    writelog(QStringLiteral("Starting Quovera with ") + selection_.SELECTEDPATIENT + QStringLiteral(" / ") +
             QString::number(selection_.SELECTEDSERIENUM));
    if (viewerLink_) viewerLink_->openSelectedSeries();
}

// An entry made while there is no audit log is dropped silently, so callers need not check.
void ManagerWindow::writelog(const QString& message) {
    if (audit_) audit_->writelog(message);
}

// Refuses a file that is not on disk, so that the index gets no row pointing at nothing. The
// refusal is logged and reported as false.
bool ManagerWindow::addtodatabase(const DICOMdata& header, const QString& storedFile) {
    if (!QFileInfo::exists(storedFile)) {
        writelog(QStringLiteral("DataBase operation aborted: Unable to find: ") + storedFile);
        return false;
    }
    return index_->addtodatabase(header, storedFile);
}

void ManagerWindow::appendConsoleLine(const QString& text) { OutputMem->appendPlainText(text); }

// Runs a command and returns when it has ended, with its output and errors copied line by line to
// the console.
void ManagerWindow::RunProcess(const QString& CMDSTR) {
    ProcessOptions options = commandOptions(CMDSTR.toLocal8Bit().toStdString());
    options.output = ChildOutput::Relay;
    options.mergeStderr = true;
    // Keeps the window painting while the command runs. User input is held back, so no click can
    // start a second action meanwhile, but timers still fire: DCMTimerTimer may sort files and
    // refresh the grids before this method returns.
    const auto letEventsRun = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    options.onLine = [this, &letEventsRun](const std::string& bytes) {
        // The length is given explicitly because the line arrives as raw bytes, and a zero byte
        // inside it must not cut the text short.
        appendConsoleLine(QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size())));
        // Scrolls to the newest line and paints it at once, so that progress shows even when lines
        // come in quick succession.
        OutputMem->moveCursor(QTextCursor::End);
        OutputMem->repaint();
        letEventsRun();
    };
    ChildProcess child;
    if (!child.start(options)) {
        appendConsoleLine(QStringLiteral("Unable to run ") + CMDSTR + QStringLiteral(": ") +
                          QString::fromStdString(child.error()));
        return;
    }
    // Waits in steps of 100 milliseconds, with event handling passed in to run meanwhile. There is
    // no overall limit: a command that does not end keeps the caller here.
    while (!child.wait(std::chrono::milliseconds(100), letEventsRun)) {
    }
}

QString ManagerWindow::consoleText() const { return OutputMem ? OutputMem->toPlainText() : QString(); }

// Clearing a model ends its query, so no open statement stands in the way of changing, closing or
// removing the database. It also empties the grid and its selection, so whatever depends on the
// selected rows must be read before this call.
void ManagerWindow::closeGridQueries() {
    GlobalGrid->rows()->clear();
    SeriesGrid->rows()->clear();
}

void ManagerWindow::refreshdbdisplay() {
    // A new query resets the model and loses the selection, which is why the chosen patient is
    // looked up and highlighted again below.
    GlobalGrid->rows()->setQuery(index_->patientQuery(selection_.PATIENTORDERTYPE));
    fetchAll(GlobalGrid->rows());
    QItemSelectionModel* chosen = GlobalGrid->selectionModel();
    // Until a first patient has been taken, the top row becomes the choice and its series are
    // listed. An empty index gives an empty key. Later refreshes skip this block and keep the
    // user's choice.
    if (!selection_.INITIALSTATE) {
        chosen->clearSelection();
        const PatientKey first = GlobalGrid->rows()->rowCount() > 0 ? patientOf(GlobalGrid->rows(), 0) : PatientKey();
        selection_.ROWPATNAME = first.name;
        selection_.SELECTEDPATIENT = first.name;
        selection_.selectedPatientId = first.id;
        selection_.INITIALSTATE = true;
        refreshseriesdisplay();
    }
    chosen->clearSelection();
    for (int row = 0; row < GlobalGrid->rows()->rowCount(); ++row) {
        // Compared by name and ID, not by row number, because sorting or newly arrived images may
        // have moved the patient. If the patient is gone, no row is highlighted.
        if (patientOf(GlobalGrid->rows(), row) == selection_.selectedPatientKey()) {
            chosen->select(GlobalGrid->rows()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // NoUpdate moves the current cell without touching the selection just made.
            chosen->setCurrentIndex(GlobalGrid->rows()->index(row, 0), QItemSelectionModel::NoUpdate);
            break;
        }
    }
}

void ManagerWindow::refreshseriesdisplay() {
    SeriesGrid->rows()->setQuery(index_->seriesQuery(selection_.selectedPatientKey(), selection_.SERIESORDERTYPE));
    fetchAll(SeriesGrid->rows());
    QStringList names, files;
    // Both lists are filled in row order, because seriesRowNames works from them together and its
    // result is shown row against row.
    for (int row = 0; row < SeriesGrid->rows()->rowCount(); ++row) {
        names << fieldOf(SeriesGrid->rows(), row, QStringLiteral("Serie_Name"));
        files << fieldOf(SeriesGrid->rows(), row, QStringLiteral("Image_File"));
    }
    SeriesGrid->showInColumn(QStringLiteral("Serie_Name"), seriesRowNames(names, files));
    QItemSelectionModel* chosen = SeriesGrid->selectionModel();
    chosen->clearSelection();
    // The chosen series again, by its own row or else by its folder: never another series
    // that only shares its number.
    if (!selection_.SELECTEDSERIEFILE.isEmpty()) {
        const QString chosenFolder = folderOfFile(selection_.SELECTEDSERIEFILE);
        // The same file wins and ends the search; the first row from the same folder is only a
        // fallback. If /a/2.dcm was chosen and the rows are /a/1.dcm and /b/2.dcm, row 0 is taken.
        // If /a/2.dcm is listed further down, that row replaces it.
        int found = -1;
        for (int row = 0; row < SeriesGrid->rows()->rowCount(); ++row) {
            const QString file = fieldOf(SeriesGrid->rows(), row, QStringLiteral("Image_File"));
            if (file == selection_.SELECTEDSERIEFILE) {
                found = row;
                break;
            }
            if (found < 0 && folderOfFile(file) == chosenFolder) found = row;
        }
        if (found >= 0)
            chosen->select(SeriesGrid->rows()->index(found, 0),
                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Only once the viewer exists; the application hands its side over then.
    if (viewerLink_) viewerLink_->refillSeriesList();
}

void ManagerWindow::GlobalGridClick(int row) {
    if (row < 0 || row >= GlobalGrid->rows()->rowCount()) return;
    const PatientKey patient = patientOf(GlobalGrid->rows(), row);
    selection_.ROWPATNAME = patient.name;
    // A patient click leaves no series chosen, so that what the patient-level actions take is
    // the patient's, not a series that a number picked again. The preview and what the
    // analyses would take go with it.
    SERFILELST_.reset();
    // Must be empty before refreshseriesdisplay runs, which would otherwise search for the old
    // series and could highlight it again.
    selection_.SELECTEDSERIEFILE.clear();
    selection_.SELECTEDSERIENUM = 0;
    DispImg->clearPicture();
    selection_.SELECTEDPATIENT = patient.name;
    selection_.selectedPatientId = patient.id;
    refreshseriesdisplay();
}

void ManagerWindow::SeriesGridClick(int row) {
    if (row < 0 || row >= SeriesGrid->rows()->rowCount()) return;
    // The clicked row is noted in the ROW fields first, and SeriesGridCellClick then makes it the
    // chosen series. A series number that is not an integer is stored as 0.
    selection_.ROWSERNUM = SeriesGrid->rows()->record(row).value(QStringLiteral("Serie_Number")).toInt();
    selection_.ROWSERFILE = fieldOf(SeriesGrid->rows(), row, QStringLiteral("Image_File"));
    SeriesGridCellClick();
}

void ManagerWindow::SeriesGridCellClick() {
    BusyCursor busy;
    selection_.SELECTEDSERIENUM = selection_.ROWSERNUM;
    selection_.SELECTEDSERIEFILE = selection_.ROWSERFILE;
    QStringList notRenumbered;
    // The list comes from everything selected in the grids, not just the clicked row: with two
    // series selected the bar runs through the files of both.
    SERFILELST_ = seriesFilesInDisplayOrder(SelectGridFiles(), folders_.APPFOLDERPATH, &notRenumbered);
    for (const QString& file : notRenumbered) appendConsoleLine(QStringLiteral("Unable to renumber ") + file);
    const auto count = static_cast<int>(SERFILELST_->size());
    // Kept to see whether setFileCount moves the bar. A scroll bar signals only real changes, and
    // that signal already draws the file, so an unconditional call below would draw it twice.
    const int shown = DispImg->bar()->value();
    DispImg->setFileCount(count);
    // The bar shows a file when it moves: a series whose middle file sits where the bar
    // already stood is shown here, or the preview would keep the previous series' picture.
    if (DispImg->bar()->value() == shown) ImageScbChange();
}

void ManagerWindow::ImageScbChange() {
    // A file that cannot be shown says why and keeps the last picture.
    try {
        // Running out of memory has its own handler, which must come first because bad_alloc
        // derives from std::exception. Both handlers also keep exceptions from passing into Qt's
        // event loop, which does not support them.
        displayselecteddcm(DispImg->bar()->value());
    } catch (const std::bad_alloc&) {
        prompter_.showMessage(QString::fromUtf8(kNoMemoryToDraw));
    } catch (const std::exception& e) {
        prompter_.showMessage(QString::fromLocal8Bit(e.what()));
    }
    DispImg->update();
}

void ManagerWindow::displayselecteddcm(int FINDEX) {
    // The bar can move while no series is chosen, as after a patient click has reset the list.
    // There is then nothing to draw.
    if (!SERFILELST_ || FINDEX < 0 || FINDEX >= SERFILELST_->size()) return;
    // The file's own window; values of 0 and below stay black; no zoom, rotation or pan.
    // Drawn straight at the preview's size, in one resampling from the stored pixels.
    AnnotationView fast;
    fast.HRFASTDISPSTATE = HRFASTDISPSTATE_;
    AsStoredViewport view;
    view.LOWDISPTHR = 0;
    // Built from the same view and flag as the AnnotateImg call below; change the two together, so
    // that the image is prepared in the form that the annotation expects.
    view.finished = annotatedForm(fast, true);
    QImage picture;
    const std::string message =
        dcmfiletobgra(QFile::encodeName(SERFILELST_->at(FINDEX)).toStdString(), picture, view, sharedSlice_,
                      QFile::encodeName(folders_.APPFOLDERPATH).toStdString());
    if (!message.empty()) {
        prompter_.showMessage(QString::fromStdString(message));
        return;
    }
    // Reads sharedSlice_, so it must follow the load of this file. The annotated picture is also
    // the one passed on to the viewer's marked viewports.
    AnnotateImg(picture, sharedSlice_.GDICOMDATA, fast, true);
    DispImg->showPicture(picture);
    if (viewerLink_) viewerLink_->copyPreviewToMarkedViewports(picture, *SERFILELST_);
}

void ManagerWindow::SeriesGridMouseUp(const QPoint& globalPos) {
    const QRect window = frameGeometry();
    // A release inside the window, title bar and frame included, does nothing. The far edge still
    // counts as inside: with left at 100 and a width of 1280, x from 100 to 1380 is in.
    if (globalPos.x() < window.left() || globalPos.x() > window.left() + window.width() ||
        globalPos.y() < window.top() || globalPos.y() > window.top() + window.height()) {
        // The press put the row under the pointer in the grid's selection without the click that
        // chooses it: the viewer takes the chosen series, which must be that row's.
        const int pressed = SeriesGrid->currentIndex().row();
        if (pressed >= 0 && SeriesGrid->selectionModel()->isRowSelected(pressed) &&
            fieldOf(SeriesGrid->rows(), pressed, QStringLiteral("Image_File")) != selection_.SELECTEDSERIEFILE)
            SeriesGridClick(pressed);
        // Over the viewer the release is a drop there, not a copy.
        if (viewerLink_ && viewerLink_->seriesDroppedAt(globalPos)) return;
        BusyCursor busy;
        copySeriesToDesktop(SelectGridFiles(), folders_.STOREPATH, folders_.HOMEDIR);
    }
}

void ManagerWindow::GlobalGridTitleClick(int column) {
    // The title names a column; the index takes it only from its own list of columns.
    selection_.PATIENTORDERTYPE = patientOrderColumn(GlobalGrid->rows()->headerData(column, Qt::Horizontal).toString());
    refreshdbdisplay();
}

void ManagerWindow::SeriesGridTitleClick(int column) {
    selection_.SERIESORDERTYPE = seriesOrderColumn(SeriesGrid->rows()->headerData(column, Qt::Horizontal).toString());
    refreshseriesdisplay();
}

// Gathers the files for the preview, deletion and desktop copy. Two or more patient rows give all
// files of those studies, whatever series are selected. One patient row gives its whole study, or
// only the selected series if there are any. With no patient row the list is empty, even if series
// are selected.
QStringList ManagerWindow::SelectGridFiles() {
    QStringList files;
    // selectedRows returns only rows selected in all their columns, so code that selects a row
    // must use the Rows flag, as the refresh methods do.
    const QModelIndexList patients = GlobalGrid->selectionModel()->selectedRows();
    const QModelIndexList series = SeriesGrid->selectionModel()->selectedRows();
    if (patients.size() >= 2 || (patients.size() == 1 && series.isEmpty())) {
        for (const QModelIndex& p : patients)
            files << index_->filesOfStudy(
                StudyKey{patientOf(GlobalGrid->rows(), p.row()),
                         fieldOf(GlobalGrid->rows(), p.row(), QStringLiteral("Study_Date")),
                         fieldOf(GlobalGrid->rows(), p.row(), QStringLiteral("Study_Accession"))});
    } else if (patients.size() == 1) {
        // Each series row by its own identity: the patient the grid lists it for, its name and
        // its folder. A series of another study with the same number and name is a row of its own.
        const PatientKey patient = selection_.selectedPatientKey();
        for (const QModelIndex& s : series)
            files << index_->filesOfSeries(
                SeriesKey{patient, fieldOf(SeriesGrid->rows(), s.row(), QStringLiteral("Serie_Name")),
                          folderOfFile(fieldOf(SeriesGrid->rows(), s.row(), QStringLiteral("Image_File")))});
    }
    // Sorting makes the result independent of the order in which rows were selected, and a file
    // reached through two rows is kept once.
    files.sort();
    files.removeDuplicates();
    return files;
}

void ManagerWindow::PatDelBtnClick() {
    if (!prompter_.askYesNo(QStringLiteral("Deleting Selected DataBase Item(s)..."), QStringLiteral("Are you Sure ?")))
        return;
    BusyCursor busy;
    // Read before closeGridQueries, which empties the grids and with them the selection.
    const QStringList files = SelectGridFiles();
    closeGridQueries();
    QString error;
    // Rows first: a file whose row could not be deleted stays, so the index never lists
    // images that are gone.
    if (!index_->deleteRowsOfFiles(files, &error)) {
        prompter_.showMessage(QStringLiteral("Unable to delete from the DataBase: ") + error);
    } else {
        // Files that could not be deleted are named in the console. Their rows are already gone
        // from the index by then.
        for (const QString& file : deleteStoredFiles(files, folders_.STOREPATH))
            appendConsoleLine(QStringLiteral("Not deleted: ") + file);
        index_->compactIfWorthwhile();
    }
    refreshdbdisplay();
    refreshseriesdisplay();
    writelog(QStringLiteral("Patient Deletion"));
    DispImg->clear();
}

void ManagerWindow::ClearBtnClick() {
    {
        BusyCursor busy;
        Deletedbase();
    }
    writelog(QStringLiteral("Delete DataBase"));
}

void ManagerWindow::Deletedbase() {
    if (!prompter_.askYesNo(QStringLiteral("Deleting Whole DataBase Items..."), QStringLiteral("Are you Sure ?")))
        return;
    BusyCursor busy;
    closeGridQueries();
    // The connection is closed after the grids' queries and before the database file may be
    // removed, so nothing still uses the file at that point.
    index_->close();
    const StoreWipeResult wiped = deleteStoreFiles(folders_.STOREPATH, readiness_, kReadinessLimit);
    // The database file is removed if something was deleted or if files still being written were
    // kept. If the store held neither, the file stays and createdbase below works on the existing
    // one.
    if (wiped.deleted > 0 || !wiped.notReady.isEmpty()) {
        QFile::remove(index_->fileName());
        DispImg->clear();
    }
    // Needed in both cases, because the index was closed above and the two refreshes query it.
    if (const QString message = index_->createdbase(); !message.isEmpty()) prompter_.showMessage(message);
    refreshdbdisplay();
    refreshseriesdisplay();
    if (!wiped.notReady.isEmpty())
        prompter_.showMessage(QStringLiteral("%1 file(s) were still being written and were kept; re-index the "
                                             "DataBase to list them.")
                                  .arg(wiped.notReady.size()));
}

void ManagerWindow::ReIndexdbBtnClick() {
    {
        BusyCursor busy;
        closeGridQueries();
        const ReindexResult result =
            reindexdbase(*index_, folders_.STOREPATH, headerReader_, readiness_, kReadinessLimit);
        // Each series' display order is made again from the images its folder holds now.
        QStringList notRenumbered;
        // Runs after the indexing and lists the store afresh. The folders returned are those whose
        // order could not be written; the other folders are not held up by them.
        for (const QString& folder : rewriteIndexFiles(storedImageFiles(folders_.STOREPATH), folders_.APPFOLDERPATH,
                                                       &notRenumbered))
            appendConsoleLine(QStringLiteral("Unable to write the slice order of ") + folder);
        for (const QString& file : notRenumbered) appendConsoleLine(QStringLiteral("Unable to renumber ") + file);
        refreshdbdisplay();
        refreshseriesdisplay();
        // Messages wait until the grids are filled again, so the user reads them in front of the
        // new list, not an empty window.
        if (!result.error.isEmpty()) prompter_.showMessage(result.error);
        if (!result.notReady.isEmpty())
            prompter_.showMessage(QStringLiteral("%1 file(s) were still being written and were not indexed.")
                                      .arg(result.notReady.size()));
    }
    writelog(QStringLiteral("Re-index DataBase"));
}

void ManagerWindow::SettingsBtnClick() {
    if (settingsWindow_) {
        settingsWindow_->show();
        // show does nothing for a window that is already open, so raise brings it in front of the
        // others.
        settingsWindow_->raise();
    }
    writelog(QStringLiteral("Application Settings"));
}

void ManagerWindow::BitBtn1Click() {
    if (viewerLink_) viewerLink_->toggleFilmWindow();
}

void ManagerWindow::ExitBtnClick() {
    writelog(QStringLiteral("Exit Application"));
    close();
}

void ManagerWindow::dcmfilesort() {
    SortPassResult result;
    {
        BusyCursor busy;
        // The result is declared outside the block so that the busy cursor covers only the sorting
        // pass, not the reporting.
        result = sorter_->dcmfilesort();
    }
    for (const QString& note : result.notes) appendConsoleLine(note);
    // No box: a modal box would hold every later pass until someone clicks it. A fault that
    // lasts is told once, and again when it changes.
    if (!result.error.isEmpty() && result.error != lastSortError_) {
        appendConsoleLine(result.error);
        writelog(result.error);
    }
    // Stored even when empty. A fault that lasts three ticks is written once, but after one pass
    // without an error the same text is written again.
    lastSortError_ = result.error;
}

void ManagerWindow::DCMTimerTimer() {
    dcmfilesort();
    // A refresh puts back one highlighted row at most, so a grid with two or more selected rows is
    // left alone. Otherwise the tick would undo the selection while the user is still building it.
    if (GlobalGrid->selectionModel()->selectedRows().size() < 2) refreshdbdisplay();
    if (SeriesGrid->selectionModel()->selectedRows().size() < 2) refreshseriesdisplay();
}

// Turns off the buttons whose program is not in the application folder. All suite buttons depend
// on the one program QuoveraNoGUI. Nothing here turns a button on again.
void ManagerWindow::enableModuleButtons() {
    const QString app = folders_.APPFOLDERPATH;
    if (!QFileInfo::exists(app + QStringLiteral("QuoveraNoGUI")))
        for (QToolButton* b : MainPageCtrl->suiteButtons) b->setEnabled(false);
    if (!QFileInfo::exists(app + QStringLiteral("Hemora"))) MainPageCtrl->HMRCompBtn->setEnabled(false);
    if (!QFileInfo::exists(app + QStringLiteral("Quovera"))) MainPageCtrl->RunQVBtn->setEnabled(false);
}

void ManagerWindow::FormResize() {
    const int W = central_->width();
    const int H = central_->height();
    // isVisibleTo tells whether the page would show once the window does, so the layout is also
    // right before the window first appears.
    const int a = FilesPageCtrl->isVisibleTo(this) ? FilesPageCtrl->width() : 0;
    const int L = MainPageCtrl->width();
    const int gridWidth = W - L - a;
    // The two grids share what the console, the button row and two gaps of 8 pixels leave. At a
    // height of 800 that is (800 - 170 - 40 - 16) / 2 = 287 each; the console then starts at 590
    // and the buttons at 760, ending exactly at 800.
    const int gridHeight = pixelsHalfEven((H - OutputMem->height() - LowPanel->height() - 16) * 0.5);
    GlobalGrid->setGeometry(L, 0, gridWidth, gridHeight);
    SeriesGrid->setGeometry(L, gridHeight + 8, gridWidth, gridHeight);
    const int consoleTop = SeriesGrid->y() + SeriesGrid->height() + 8;
    // The console gives up the width of the preview, its bar and the nodes page. In a window 1280
    // wide without that page it gets 1280 - 270 - 170 - 16 = 824.
    OutputMem->setGeometry(L, consoleTop, W - L - DispImg->width() - DispImg->bar()->width() - a, OutputMem->height());
    DispImg->move(L + OutputMem->width(), consoleTop);
    DispImg->bar()->move(DispImg->x() + DispImg->width(), consoleTop);
    LowPanel->setGeometry(L, consoleTop + OutputMem->height(), W - L - a, LowPanel->height());
    // In a window higher than both parts, 680 pixels, the logo sits at the bottom edge. In a lower
    // one it is not moved, so it does not slide up over the module pages.
    if (Panel1->height() + MainPageCtrl->height() < H) Panel1->move(Panel1->x(), H - Panel1->height());
    if (a > 0) FilesPageCtrl->move(L + GlobalGrid->width(), 0);
    FilesPageCtrl->resize(FilesPageCtrl->width(), H);

    // Buttons grow with the row: 94 pixels each at a row width of 768, and 123 at 1010, where
    // 123.6 is cut down. Eight of them with seven gaps of 2 then take 998 of the 1010 pixels.
    const float share = static_cast<float>(LowPanel->width()) / 768.0f;
    const int buttonWidth = static_cast<int>(std::trunc(94.0 * static_cast<double>(share)));
    int left = 0;
    for (QPushButton* button : lowButtons_) {
        button->setGeometry(left, 0, buttonWidth, LowPanel->height());
        left += buttonWidth + 2;
    }

    FilesPageCtrl->arrange(GlobalGrid->height() + SeriesGrid->height() - 20);
}

void ManagerWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Runs at each show event, not just the first, so both grids are up to date and the module
    // pages go back to VisualSheet whenever the window appears.
    refreshdbdisplay();
    refreshseriesdisplay();
    MainPageCtrl->setCurrentWidget(MainPageCtrl->VisualSheet);
    enableModuleButtons();
}

void ManagerWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // Sent after the base class has handled the event. Nothing is taken down here; the listener
    // and the queries are released in the destructor.
    emit closed();
}

void ManagerWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers a drop only if the drag was accepted on entry. Links of any kind are let in
    // here, and dropEvent sorts out the local files.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ManagerWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    // Links that are not local files have been left out, so the list can be empty.
    FormDropFiles(paths);
    event->acceptProposedAction();
}

bool ManagerWindow::eventFilter(QObject* watched, QEvent* event) {
    // The resize is only observed and goes on to the base class, so the central widget still
    // handles it itself.
    if (watched == central_ && event->type() == QEvent::Resize) FormResize();
    if (watched == QVImg && event->type() == QEvent::MouseButtonDblClick) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folders_.APPFOLDERPATH + QStringLiteral("dbdefaults.ini")));
        // The double click on the logo ends here, after the node settings file has been opened in
        // the desktop's own program for it.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace qv
