/*
 * Keeps the captured pictures in a film buffer and shows them a page at a time: the scrollbar
 * picks the page, the combo box the grid, and filmrefresh composes the two into the bitmap in
 * view. A new picture or another layout first moves the scrollbar to the last page with its
 * signals blocked, then refreshes once. Saving, printing and sending compose their pages again at
 * export size from the same buffer and layout, so the window's size has no effect on them. Mouse
 * editing and deletion are left to the FilmPageEditor, which works on this window.
 */
#include "viewer/film/QVFilmFrm.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QThread>
#include <QToolButton>

#include "viewer/film/SecondaryCapture.h"
#include "dialogs/BusyCursor.h"
#include "dialogs/FileChooser.h"
#include "dialogs/Prompter.h"
#include "viewer/ViewportImage.h"
#include "viewer/film/FilmPrinting.h"

namespace qv {

namespace {

// The height is the sum of its parts: 768 for the page, 20 for the layout box and 96 for the
// button panel. A page view of 512 x 768 has the 2:3 proportions of the export page.
constexpr int kWindowWidth = 512;
constexpr int kWindowHeight = 884;
constexpr int kLowPanelHeight = 96;
constexpr int kSelBoxHeight = 20;
constexpr int kButtonSide = 80;

const QString kNoFilmLeft = QStringLiteral("No Film Left !");

// The writer's format for a page file's extension; empty for one it does not write.
QByteArray formatOfExtension(const QString& fileName) {
    // Takes what follows the last dot, in lower case: "page.1.PNG" gives "png".
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("bmp")) return "BMP";
    if (suffix == QLatin1String("png")) return "PNG";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return "JPEG";
    return {};
}

}  // namespace

QVFilmFrm::QVFilmFrm(ViewerState& viewer, Prompter& prompter, FilmContext context, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      viewer_(viewer),
      prompter_(prompter),
      context_(std::move(context)),
      film_(std::make_unique<FilmBuffer>()),
      chooser_(std::make_unique<DialogFileChooser>(this)),
      printHook_(std::make_unique<DialogPrintHook>(this)),
      threads_(std::max(1, QThread::idealThreadCount())) {
    setObjectName(QStringLiteral("QVFilmFrm"));
    setWindowTitle(QStringLiteral("Filming"));
    // The controls come first, because FormCreate lays them out and reads the scrollbar and the
    // layout box for the first page.
    buildControls();
    FormCreate();
}

// Defined here, where FileChooser and FilmPrintHook are complete types; the header only declares
// them, and unique_ptr needs the full type to delete.
QVFilmFrm::~QVFilmFrm() = default;

void QVFilmFrm::buildControls() {
    FilmPanel = new QWidget(this);
    FilmPanel->setObjectName(QStringLiteral("FilmPanel"));
    FilmPanel->setGeometry(0, 0, 512, 768);
    FilmImg = new ViewportImage(FilmPanel);
    FilmImg->setObjectName(QStringLiteral("FilmImg"));
    FilmImg->setGeometry(0, 0, 512, 768);

    FilmSelBox = new QComboBox(this);
    FilmSelBox->setObjectName(QStringLiteral("FilmSelBox"));
    for (const FilmLayout& layout : kFilmLayouts) FilmSelBox->addItem(QLatin1String(layout.text));
    FilmSelBox->setCurrentIndex(kDefaultFilmLayout);
    FilmSelBox->setFixedHeight(kSelBoxHeight);
    // Connected after the box is filled: adding the first item and choosing the default both
    // change the index, and the handler would use FilmScb while it is still null.
    connect(FilmSelBox, &QComboBox::currentIndexChanged, this, &QVFilmFrm::FilmSelBoxChange);

    FilmScb = new QScrollBar(Qt::Horizontal, this);
    FilmScb->setObjectName(QStringLiteral("FilmScb"));
    FilmScb->setRange(0, 0);
    connect(FilmScb, &QScrollBar::valueChanged, this, &QVFilmFrm::FilmScbChange);

    FLowPanel = new QFrame(this);
    FLowPanel->setObjectName(QStringLiteral("FLowPanel"));
    FLowPanel->setFrameShape(QFrame::StyledPanel);
    // FormResize reads this height back and keeps it, so it has to be set before the first layout.
    FLowPanel->resize(kWindowWidth, kLowPanelHeight);
    auto button = [this](const char* name, const QString& hint, const char* themeIcon, QStyle::StandardPixmap fallback) {
        auto* b = new QToolButton(FLowPanel);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setIcon(QIcon::fromTheme(QLatin1String(themeIcon), style()->standardIcon(fallback)));
        b->setIconSize(QSize(48, 48));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->resize(kButtonSide, kButtonSide);
        return b;
    };
    FilmClearBtn = button("FilmClearBtn", QStringLiteral("Clear Films"), "edit-delete", QStyle::SP_TrashIcon);
    FAnotBtn = button("FAnotBtn", QString(), "edit-clear", QStyle::SP_DialogResetButton);
    FSaveBtn = button("FSaveBtn", QStringLiteral("Save Film as Picture"), "document-save", QStyle::SP_DialogSaveButton);
    FPrintBtn = button("FPrintBtn", QStringLiteral("Print Film(s)"), "document-print", QStyle::SP_FileDialogDetailedView);
    FSendBtn = button("FSendBtn", QStringLiteral("Import Films to DataBase"), "document-send", QStyle::SP_ArrowUp);
    FCloseBtn = button("FCloseBtn", QStringLiteral("Close Filming"), "window-close", QStyle::SP_DialogCloseButton);
    connect(FSaveBtn, &QToolButton::clicked, this, &QVFilmFrm::FSaveBtnClick);
    connect(FPrintBtn, &QToolButton::clicked, this, &QVFilmFrm::FPrintBtnClick);
    connect(FSendBtn, &QToolButton::clicked, this, &QVFilmFrm::FSendBtnClick);
    connect(FCloseBtn, &QToolButton::clicked, this, &QVFilmFrm::FCloseBtnClick);

    // The two delete menus: radio items; the marked one is also the menu's default and decides
    // what its button and a Ctrl-click delete.
    struct RadioItem {
        // Points at the window's member that receives the created action.
        QAction** action;
        const char* name;
        QString text;
    };
    // Builds one delete menu and attaches it to its button; `marked` is the index, from 0, of the
    // item chosen at the start.
    auto radioMenu = [this](const char* name, QToolButton* owner, std::initializer_list<RadioItem> items, int marked) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QLatin1String(name));
        owner->setMenu(menu);
        // Only the arrow opens the menu; a click on the rest of the button still emits clicked,
        // which the editor handles.
        owner->setPopupMode(QToolButton::MenuButtonPopup);
        auto* group = new QActionGroup(menu);
        int k = 0;
        for (const RadioItem& r : items) {
            QAction* item = menu->addAction(r.text);
            item->setObjectName(QLatin1String(r.name));
            item->setCheckable(true);
            // An action group is exclusive by default, so checking one item unchecks the others.
            group->addAction(item);
            // triggered comes from a choice in the menu and not from setChecked, so the item
            // marked at the start is made the default separately below.
            connect(item, &QAction::triggered, menu, [menu, item] { menu->setDefaultAction(item); });
            if (k++ == marked) {
                item->setChecked(true);
                menu->setDefaultAction(item);
            }
            *r.action = item;
        }
        return menu;
    };
    FilmClearMn = radioMenu("FilmClearMn", FilmClearBtn,
                            {{&AllFilmClearMn, "AllFilmClearMn", QStringLiteral("Delete All Films")},
                             {&PageFilmClearMn, "PageFilmClearMn", QStringLiteral("Delete Current Page")},
                             {&SelImgClearMn, "SelImgClearMn", QStringLiteral("Delete Selected Image")}},
                            0);
    FAnotMn = radioMenu("FAnotMn", FAnotBtn,
                        {{&AllAnotMn, "AllAnotMn", QStringLiteral("Delete All Labels")},
                         {&PageAnotMn, "PageAnotMn", QStringLiteral("Delete Page Labels")},
                         {&SelAnotMn, "SelAnotMn", QStringLiteral("Delete Selected Label")}},
                        2);

    editor_ = std::make_unique<FilmPageEditor>(*this, prompter_);
    connect(FilmClearBtn, &QToolButton::clicked, editor_.get(), &FilmPageEditor::FilmClearBtnClick);
    connect(FAnotBtn, &QToolButton::clicked, editor_.get(), &FilmPageEditor::FAnotBtnClick);
}

void QVFilmFrm::FormCreate() {
    resize(kWindowWidth, kWindowHeight);
    saveFolder_ = context_.HOMEDIR + QStringLiteral("Documents/");
    // A hidden widget gets its resize event only once it is shown, so the layout is done directly
    // here.
    FormResize();
    filmrefresh();
}

void QVFilmFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

// Stacks the page view, the row with layout box and scrollbar, and the button panel from top to
// bottom; widths follow the window, while the lower rows keep their heights.
void QVFilmFrm::FormResize() {
    const int Wf = width();
    const int Hf = height();
    // The page takes the height the lower rows leave; a window lower than 116 pixels gives it 0
    // instead of a negative height.
    FilmPanel->setGeometry(0, 0, Wf, std::max(0, Hf - FLowPanel->height() - FilmSelBox->height()));
    FilmImg->setGeometry(0, 0, FilmPanel->width(), FilmPanel->height());
    const int selTop = FilmPanel->y() + FilmPanel->height();
    FilmSelBox->setGeometry(0, selTop, Wf * 114 / 512, FilmSelBox->height());
    // At width 512 the box takes 114 pixels and the scrollbar runs from 118 to 508, with a gap of
    // 4 on either side.
    FilmScb->setGeometry(FilmSelBox->x() + FilmSelBox->width() + 4, selTop + 2,
                         std::max(0, FilmPanel->width() - FilmSelBox->width() - 8), FilmScb->sizeHint().height());
    FLowPanel->setGeometry(0, selTop + FilmSelBox->height() + 4, Wf, FLowPanel->height());
    // At width 512 each button is 80 wide, so six of them from 16 end at 496 and leave 16 on the
    // right. The list below is their order on screen.
    const int buttonWidth = FLowPanel->width() * kButtonSide / 512;
    int left = 16;
    for (QToolButton* b : {FilmClearBtn, FAnotBtn, FSaveBtn, FPrintBtn, FSendBtn, FCloseBtn}) {
        b->setGeometry(left, (kLowPanelHeight - kButtonSide) / 2, buttonWidth, kButtonSide);
        left += buttonWidth;
    }
}

void QVFilmFrm::showEvent(QShowEvent* event) {
    // Centred on the main window the first time it is shown.
    if (!placed_ && parentWidget()) move(parentWidget()->frameGeometry().center() - rect().center());
    // Set even without a parent; later shows leave the window where it is.
    placed_ = true;
    QWidget::showEvent(event);
}

// Takes ownership and destroys the previous chooser. It must not be null, since FSaveBtnClick uses
// it unchecked.
void QVFilmFrm::setFileChooser(std::unique_ptr<FileChooser> chooser) { chooser_ = std::move(chooser); }

// Must not be null either: FPrintBtnClick calls it without a check.
void QVFilmFrm::setPrintHook(std::unique_ptr<FilmPrintHook> hook) { printHook_ = std::move(hook); }

void QVFilmFrm::filmrefresh() {
    const ComposedFilmPage page =
        composeFilmPage(*film_, FilmScb->value(), FilmSelBox->currentIndex(), kScreenFilmPage, threads_, &cellCache_);
    // Grid and bitmap are replaced together, so that pageGeometry() describes the page in view.
    geometry_ = page.geometry;
    FilmImg->setPicture(page.bitmap);
}

void QVFilmFrm::showBlankPage() {
    geometry_ = FilmGeometry();
    FilmImg->clearPicture();
}

// Takes the layout selected at the time of the call. It hands over no cell cache; cellCache_
// serves the screen pages.
QImage QVFilmFrm::pformatfilm(int page) const {
    return composeFilmPage(*film_, page, FilmSelBox->currentIndex(), kExportFilmPage, threads_).bitmap;
}

void QVFilmFrm::showLastPage() {
    // Changing the maximum can also move the value; unblocked, each change would compose a page
    // before the caller's own refresh.
    const QSignalBlocker quiet(FilmScb);
    // The maximum goes first, because setValue is limited to the current range: with a maximum of
    // 1, page 2 would be cut back to 1.
    FilmScb->setMaximum(film_->lastPage());
    FilmScb->setValue(FilmScb->maximum());
}

void QVFilmFrm::FilmAddPicture(const QImage& picture, int VPOS) {
    FilmBuffer& f = *film_;
    // Refused before anything is written, so FILMPOS stays a valid slot index below.
    if (f.FILMPOS >= kFilmCapacity) {
        prompter_.showMessage(kNoFilmLeft);
        return;
    }
    // A copy of its own: the caller may reuse or free its picture, or lend it on storage of its own.
    f.BGRAFILMBUFFER[f.FILMPOS] = picture.copy();
    // A VPOS that names no viewport stores an empty identity, which also replaces whatever the
    // slot held before.
    f.sourceIdentity[f.FILMPOS] =
        VPOS >= 0 && VPOS < kViewports ? identityOf(viewer_.VISUALVOL[static_cast<std::size_t>(VPOS)]) : VolumeData();
    // Counted only when picture and identity are both in place, and before showLastPage asks the
    // buffer for its last page.
    ++f.FILMPOS;
    showLastPage();
    // The picture that fills the last slot is kept and the user told at once; the next one is
    // refused above.
    if (f.FILMPOS == kFilmCapacity) prompter_.showMessage(kNoFilmLeft);
    filmrefresh();
}

void QVFilmFrm::FilmSelBoxChange(int index) {
    // The box was filled in table order, so its index selects the layout. lastPage() takes no
    // layout, so FILMIMGNB must be stored before showLastPage asks for it.
    film_->FILMIMGNB = kFilmLayouts.at(static_cast<std::size_t>(index)).FILMIMGNB;
    showLastPage();
    filmrefresh();
}

void QVFilmFrm::FilmScbChange() { filmrefresh(); }

void QVFilmFrm::showOrHideFilming() {
    // Without a selection callback the log line names an empty patient and series 0.
    const FilmingSelection s = context_.selection ? context_.selection() : FilmingSelection{};
    const QString subject = s.SELECTEDPATIENT + QStringLiteral(" / ") + QString::number(s.SELECTEDSERIENUM);
    // Read before setVisible, since both the wording of the log line and the new state depend on
    // it.
    const bool opening = !isVisible();
    if (context_.writelog)
        context_.writelog((opening ? QStringLiteral("Opening Filming with ") : QStringLiteral("Closing Filming for ")) +
                          subject);
    setVisible(opening);
}

// Only hides: pictures, page and layout are still there at the next show.
void QVFilmFrm::FCloseBtnClick() { hide(); }

bool QVFilmFrm::FilmExport(const QString& fileName) const {
    const QByteArray format = formatOfExtension(fileName);
    // Tested before the page is composed, so an unsupported name costs no work and creates no
    // file.
    if (format.isEmpty()) return false;
    // Opaque pages: no alpha channel in the file.
    return pformatfilm(FilmScb->value()).convertToFormat(QImage::Format_RGB32).save(fileName, format.constData());
}

void QVFilmFrm::FSaveBtnClick() {
    const std::optional<QString> chosen = chooser_->chooseSaveFile(
        QStringLiteral("Save Film(s) as..."), saveFolder_, QStringLiteral("BMP (*.bmp);;PNG (*.png);;JPEG (*.jpg)"),
        QStringLiteral("PNG (*.png)"), QStringLiteral("png"));
    if (!chosen || chosen->isEmpty()) return;
    QString file = *chosen;
    // FilmExport refuses a name without an extension, so "page1" becomes "page1.png"; "page1.tif"
    // is left alone and ends in the message below.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".png");
    BusyCursor busy;
    if (!FilmExport(file))
        prompter_.showMessage(QStringLiteral("Unable to save the Film page as %1 (BMP, PNG or JPEG files only)").arg(file));
}

void QVFilmFrm::FPrintBtnClick() {
    if (!printHook_->runPrintDialog()) return;
    if (!prompter_.askYesNo(QStringLiteral("Print on Paper?"), QStringLiteral("Are you sure you want to print on paper?")))
        return;
    int failed = 0;
    // Pages count from 0: a last page of 2 means three to print.
    const int pages = film_->lastPage() + 1;
    {
        BusyCursor busy;
        for (int p = 0; p < pages; ++p) {
            QPrinter* printer = printHook_->printerForDocument(p);
            // A page without a printer counts as failed, and the loop goes on with the others.
            if (!printer || !printFilmPage(*printer, pformatfilm(p))) ++failed;
        }
    }
    if (failed > 0)
        prompter_.showMessage(QStringLiteral("%1 of %2 Film page(s) could not be printed").arg(failed).arg(pages));
}

// Stores every page as a secondary capture in the staging folder. A page that cannot be stored
// adds to exactly one of three counters and does not stop the rest.
void QVFilmFrm::FSendBtnClick() {
    int mixed = 0, withoutPatient = 0, unwritten = 0;
    QString firstError;
    const int pages = film_->lastPage() + 1;
    {
        BusyCursor busy;
        const VolumeData& firstViewport = viewer_.VISUALVOL[0];
        for (int p = 0; p < pages; ++p) {
            // A page is filed under the patient of its pictures; a page without any takes
            // viewport 1's, and goes nowhere when viewport 1 is empty.
            const FilmPageSource source = filmPageSource(*film_, p);
            // One stored image carries one patient's identity, so a page showing several patients
            // is left out.
            if (source.mixedPatients) {
                ++mixed;
                continue;
            }
            const VolumeData* identity = source.identity ? source.identity
                                         : firstViewport.LOADEDSTATE ? &firstViewport
                                                                     : nullptr;
            if (!identity) {
                ++withoutPatient;
                continue;
            }
            const SecondaryCaptureResult stored =
                ExportBGRAToDcm(pformatfilm(p), *identity, p, context_.stagingFolder);
            if (!stored.ok()) {
                ++unwritten;
                // All failures are counted, but only the first error text is kept for the message.
                if (firstError.isEmpty()) firstError = stored.error;
            }
        }
    }
    // The counters never share a page, so their sum is the number of pages left out: 1 mixed and 2
    // unwritten of 5 reads "3 of 5". A sum of 0 ends without a message.
    const int notSent = mixed + withoutPatient + unwritten;
    if (notSent == 0) return;
    QStringList reasons;
    if (mixed > 0) reasons << QStringLiteral("%1 with images of different patients").arg(mixed);
    if (withoutPatient > 0) reasons << QStringLiteral("%1 without a patient (viewport 1 is empty)").arg(withoutPatient);
    if (unwritten > 0) reasons << QStringLiteral("%1 not written: %2").arg(unwritten).arg(firstError);
    // The reasons go in last, so a percent sign with a digit in an error text is not taken for a
    // placeholder.
    prompter_.showMessage(QStringLiteral("%1 of %2 Film page(s) not sent to the DataBase: %3")
                              .arg(notSent)
                              .arg(pages)
                              .arg(reasons.join(QStringLiteral("; "))));
}

}  // namespace qv
