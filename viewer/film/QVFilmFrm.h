#pragma once
// The filming window: pictures captured from the viewer, laid out on pages of 1 to 24 images,
// paged with its scrollbar, printed, saved as a picture or stored as secondary-capture images.
// Created once at start-up, shown and hidden; the film buffer lives as long as the window.
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "viewer/film/FilmBuffer.h"
#include "viewer/FilmInterface.h"
#include "viewer/film/FilmLayouts.h"
#include "viewer/film/FilmPage.h"
#include "viewer/film/FilmPageEditor.h"
#include "viewer/core/state/ViewerState.h"

class QAction;
class QComboBox;
class QFrame;
class QMenu;
class QScrollBar;
class QToolButton;

namespace qv {

class FileChooser;
class ViewportImage;
class FilmPrintHook;
class Prompter;

// The main window's selection, named in the audit lines of showing and hiding.
struct FilmingSelection {
    QString SELECTEDPATIENT;
    int SELECTEDSERIENUM = 0;
};

// What the window takes of the main window.
struct FilmContext {
    QString HOMEDIR;        // with its trailing "/"
    QString stagingFolder;  // where stored pages go for the next sort
    std::function<void(const QString&)> writelog;
    std::function<FilmingSelection()> selection;
};

class QVFilmFrm : public QWidget, public FilmInterface {
    Q_OBJECT
public:
    QVFilmFrm(ViewerState& viewer, Prompter& prompter, FilmContext context, QWidget* parent = nullptr);
    ~QVFilmFrm() override;

    void FilmAddPicture(const QImage& picture, int VPOS) override;
    int32_t FILMPOS() const override { return film_->FILMPOS; }
    // BitBtn1Click and VisualFilmBtnClick.
    void showOrHideFilming() override;

    FilmBuffer& film() { return *film_; }
    // The grid of the page last shown.
    const FilmGeometry& pageGeometry() const { return geometry_; }
    // The mouse on the page and the delete buttons.
    const FilmPageEditor& editor() const { return *editor_; }

    // Composes the shown page again and shows it.
    void filmrefresh();
    // No page and no grid until the next refresh.
    void showBlankPage();
    // Page `page` at export size (2048 x 3072) in the current layout.
    QImage pformatfilm(int page) const;
    // Saves the shown page at export size; the file's extension (bmp, png, jpg) chooses the
    // format. False, with nothing written, for another extension or a failed write.
    bool FilmExport(const QString& fileName) const;

    void FSaveBtnClick();
    void FPrintBtnClick();
    void FSendBtnClick();
    void FCloseBtnClick();

    // The save dialog and the printing; the real dialogs unless replaced.
    void setFileChooser(std::unique_ptr<FileChooser> chooser);
    void setPrintHook(std::unique_ptr<FilmPrintHook> hook);

    QWidget* FilmPanel = nullptr;
    ViewportImage* FilmImg = nullptr;
    QComboBox* FilmSelBox = nullptr;
    QScrollBar* FilmScb = nullptr;
    QFrame* FLowPanel = nullptr;
    QToolButton* FilmClearBtn = nullptr;
    QToolButton* FAnotBtn = nullptr;
    QToolButton* FSaveBtn = nullptr;
    QToolButton* FPrintBtn = nullptr;
    QToolButton* FSendBtn = nullptr;
    QToolButton* FCloseBtn = nullptr;
    QMenu* FilmClearMn = nullptr;
    QAction* AllFilmClearMn = nullptr;
    QAction* PageFilmClearMn = nullptr;
    QAction* SelImgClearMn = nullptr;
    QMenu* FAnotMn = nullptr;
    QAction* AllAnotMn = nullptr;
    QAction* PageAnotMn = nullptr;
    QAction* SelAnotMn = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void FormCreate();
    void FormResize();
    void FilmSelBoxChange(int index);
    void FilmScbChange();
    // Moves the scrollbar to the last page without refreshing.
    void showLastPage();

    ViewerState& viewer_;
    Prompter& prompter_;
    FilmContext context_;
    std::unique_ptr<FilmBuffer> film_;
    FilmGeometry geometry_;
    FilmCellCache cellCache_;
    std::unique_ptr<FilmPageEditor> editor_;
    QString saveFolder_;
    std::unique_ptr<FileChooser> chooser_;
    std::unique_ptr<FilmPrintHook> printHook_;
    int threads_;  // that prepare a page's cells
    bool placed_ = false;
};

}  // namespace qv
