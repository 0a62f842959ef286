/*
 * Turns mouse input on the film page into changes of the film buffer and asks the window to
 * redraw. Events arrive through an event filter; a move or press first finds the cell under the
 * pointer, then handles labels, the zoom and rotation strips or the pan according to button and
 * modifiers. The state in editing_ links press, move and release: the selected slot, the picture
 * whose label is being drawn and a copy of the page from before the drag. Deletions are confirmed
 * through the prompter before the buffer changes.
 */
#include "viewer/film/FilmPageEditor.h"

#include <QAction>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "dialogs/Prompter.h"
#include "viewer/ViewportImage.h"
#include "viewer/film/QVFilmFrm.h"

namespace qv {

namespace {

// The left (zoom) and top (rotation) strips of the view, in view pixels.
constexpr int kStripWidth = 32;
constexpr float kZoomStep = 0.05f;
// Below this a picture would shrink to nothing or turn over.
constexpr float kSmallestZoom = 0.05f;
constexpr float kRotationStep = 1.0f;
// How near to a label's start a Ctrl-click must be to ask about it, in page pixels.
constexpr int kLabelGrip = 5;
// Steps of 0.05 do not add up exactly in single precision: four in and four out leave a zoom of
// 0.99999994, which would keep the picture resampled on every page. A zoom this near 1, or a
// turn this near 0, is the untouched picture.
constexpr float kIdentitySnap = 1e-4f;

float snappedZoom(float zoom) { return std::fabs(zoom - 1.0f) < kIdentitySnap ? 1.0f : zoom; }
float snappedTurn(float degrees) { return std::fabs(degrees) < kIdentitySnap ? 0.0f : degrees; }

}  // namespace

FilmPageEditor::FilmPageEditor(QVFilmFrm& window, Prompter& prompter)
    : window_(window), prompter_(prompter) {
    // Without tracking, Qt sends moves just while a button is held, and the selection would not
    // follow a hovering pointer.
    window_.FilmImg->setMouseTracking(true);
    window_.FilmImg->installEventFilter(this);
}

// Ties together the widget's picture area, the page size in pixels and the grid. It is given
// nothing of a picture's own zoom, rotation or pan, which is why labels are placed on an
// untransformed picture.
FilmPageMapping FilmPageEditor::mapping() const {
    const QImage& page = window_.FilmImg->picture();
    return FilmPageMapping{window_.FilmImg->pictureRect(), page.size(), window_.pageGeometry()};
}

bool FilmPageEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_.FilmImg) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        FilmImgMouseMove(e->buttons(), e->modifiers(), e->position().toPoint());
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        FilmImgMouseDown(e->button(), e->modifiers(), e->position().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        FilmImgMouseUp(e->button(), e->modifiers(), e->position().toPoint());
        return true;
    }
    // Qt sends a double click in place of the second press, so the first press has already
    // selected the picture that FilmImgDblClick uses.
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) FilmImgDblClick();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void FilmPageEditor::forgetSelection() {
    editing_.CURFPOS = -1;
    editing_.labelPicture = -1;
    editing_.FPICTINITIAL = QImage();
}

bool FilmPageEditor::hasSelection() const { return editing_.CURFPOS >= 0 && editing_.CURFPOS < kFilmSlots; }

void FilmPageEditor::selectAt(QPoint pos) {
    // A label drag keeps its picture, also when the pointer crosses into another cell.
    if (editing_.labelPicture >= 0) return;
    const FilmPageMapping m = mapping();
    const std::optional<FilmCell> cell = m.cellAt(m.pageFromView(pos));
    FilmBuffer& film = window_.film();
    // Slots run row by row over the pages: page 1 at 6 per page with 2 columns, row 2, column 1
    // gives 6 + 2 + 1 - 1 = 8.
    const int index = cell ? window_.FilmScb->value() * film.FILMIMGNB + (cell->row - 1) * m.grid.CNB + cell->column - 1
                           : -1;
    // A cell beyond the last picture can still be selected, so code that needs a picture must
    // compare CURFPOS with FILMPOS.
    if (index < 0 || index >= kFilmSlots) {
        editing_.CURFPOS = -1;
        return;
    }
    editing_.CURFPOS = index;
    // Kept with the slot because label points are relative to a cell, and a label drag goes on
    // using this cell after the pointer has left it.
    film.IMGRPOS[index] = cell->row;
    film.IMGCPOS[index] = cell->column;
}

// The slots a drag acts on: one picture in the single-picture layout, the whole film in the
// others, whatever cell is under the pointer.
std::vector<int> FilmPageEditor::dragTargets() const {
    const FilmBuffer& film = window_.film();
    if (window_.FilmSelBox->currentIndex() == 0) return {std::min(window_.FilmScb->value(), kFilmSlots - 1)};
    // One more than the pictures held, so the next free slot takes part and the next picture added
    // gets the settings dragged here: 5 pictures give slots 0 to 5.
    std::vector<int> targets(static_cast<std::size_t>(film.FILMPOS) + 1);
    for (std::size_t i = 0; i < targets.size(); ++i) targets[i] = static_cast<int>(i);
    return targets;
}

void FilmPageEditor::rememberPointer(QPoint pos) {
    FilmBuffer& film = window_.film();
    for (int i : dragTargets()) {
        film.FCURPOSX[i] = pos.x();
        film.FCURPOSY[i] = pos.y();
    }
}

// Label points are mapped without the transform, so a transformed picture is reset first. The
// press is then used up: true tells the caller to stop, and BPSTATE keeps the following release
// from asking for a caption.
bool FilmPageEditor::resetTransformOfSelection() {
    FilmBuffer& film = window_.film();
    const int i = editing_.CURFPOS;
    if (!film.isTransformed(i)) return false;
    film.FILMZOOMBUFFER[i] = 1.0f;
    film.FILMROTBUFFER[i] = 0.0f;
    film.FILMPANBUFFER[i] = QPoint(0, 0);
    editing_.BPSTATE = true;
    window_.filmrefresh();
    return true;
}

void FilmPageEditor::FilmImgMouseMove(Qt::MouseButtons held, Qt::KeyboardModifiers modifiers, QPoint pos) {
    selectAt(pos);
    FilmBuffer& film = window_.film();

    const int labelling = editing_.labelPicture;
    if (labelling >= 0 && held.testFlag(Qt::LeftButton) && modifiers.testFlag(Qt::ShiftModifier)) {
        const FilmPageMapping m = mapping();
        // The label under way lives in the first uncounted slot. The 8-bit count is at most 255
        // and the table has 256 slots, so the index stays in range.
        film.EIMGLABELPT[labelling][film.IMGLABELCNT[labelling]] =
            m.labelFromPage(m.pageFromView(pos), {film.IMGRPOS[labelling], film.IMGCPOS[labelling]});
        drawRubberBand();
    }

    bool changed = false;
    if (held.testFlag(Qt::RightButton)) {
        const bool zoomStrip = pos.x() > 0 && pos.x() < kStripWidth;
        const bool turnStrip = pos.y() > 0 && pos.y() < kStripWidth;
        if (zoomStrip || turnStrip) {
            window_.FilmImg->setCursor(Qt::SizeAllCursor);
            for (int i : dragTargets()) {
                // One step per move, whatever the distance: down shrinks, up enlarges.
                if (zoomStrip && film.FCURPOSY[i] != pos.y()) {
                    // View y grows downwards: from y 100 to 110 a zoom of 1 drops to 0.95, from
                    // 100 to 90 it rises to 1.05.
                    const float step = film.FCURPOSY[i] < pos.y() ? -kZoomStep : kZoomStep;
                    film.FILMZOOMBUFFER[i] = snappedZoom(std::max(kSmallestZoom, film.FILMZOOMBUFFER[i] + step));
                }
                if (turnStrip && film.FCURPOSX[i] != pos.x())
                    film.FILMROTBUFFER[i] = snappedTurn(film.FILMROTBUFFER[i] +
                                                        (film.FCURPOSX[i] < pos.x() ? kRotationStep : -kRotationStep));
                // Moved along with each step, so the next move is compared with this one and not
                // with the press.
                film.FCURPOSX[i] = pos.x();
                film.FCURPOSY[i] = pos.y();
            }
            changed = true;
        }
    }
    if (held.testFlag(Qt::MiddleButton)) {
        window_.FilmImg->setCursor(Qt::SizeAllCursor);
        // The displacement from the press: each middle drag replaces the pan before it.
        const FilmPageMapping m = mapping();
        const QPointF here = m.pageFromView(pos);
        for (int i : dragTargets()) {
            // FCURPOSX and FCURPOSY are read but not updated here, so they keep marking the press:
            // pressed at page (100, 100) and now at (130, 90), the pan is (30, -10).
            const QPointF pressed = m.pageFromView(QPointF(film.FCURPOSX[i], film.FCURPOSY[i]));
            film.FILMPANBUFFER[i] = (here - pressed).toPoint();
        }
        changed = true;
    }
    if (changed) window_.filmrefresh();
}

void FilmPageEditor::drawRubberBand() {
    if (editing_.FPICTINITIAL.isNull()) return;
    const FilmBuffer& film = window_.film();
    const int i = editing_.labelPicture;
    const int slot = film.IMGLABELCNT[i];
    const FilmCell cell{film.IMGRPOS[i], film.IMGCPOS[i]};
    const FilmPageMapping m = mapping();
    // Each move draws on a fresh copy of the page from the press; drawing on the shown picture
    // would leave the earlier lines behind.
    QImage FPICTMODIFIED = editing_.FPICTINITIAL.copy();
    {
        QPainter p(&FPICTMODIFIED);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(0, 0, 255), 2, Qt::DotLine));
        p.drawLine(m.pageFromLabel(film.OIMGLABELPT[i][slot], cell), m.pageFromLabel(film.EIMGLABELPT[i][slot], cell));
    }
    window_.FilmImg->setPicture(std::move(FPICTMODIFIED));
}

void FilmPageEditor::FilmImgMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos) {
    // The press selects too: a press can come without a move before it.
    selectAt(pos);
    FilmBuffer& film = window_.film();
    const FilmPageMapping m = mapping();
    const QPointF page = m.pageFromView(pos);

    if (button == Qt::LeftButton) {
        if (!hasSelection()) return;
        const int i = editing_.CURFPOS;
        if (modifiers.testFlag(Qt::ShiftModifier)) {
            if (resetTransformOfSelection()) return;
            // The label takes the next free slot; it counts once its text is given.
            const QPoint start = m.labelFromPage(page, {film.IMGRPOS[i], film.IMGCPOS[i]});
            film.OIMGLABELPT[i][film.IMGLABELCNT[i]] = start;
            film.EIMGLABELPT[i][film.IMGLABELCNT[i]] = start;
            editing_.labelPicture = i;
            editing_.FPICTINITIAL = window_.FilmImg->picture().copy();
        }
        if (modifiers.testFlag(Qt::ControlModifier) && window_.SelAnotMn->isChecked()) {
            if (resetTransformOfSelection()) return;
            askAndDeleteLabelsAt(page);
        }
        if (modifiers.testFlag(Qt::ControlModifier) && window_.SelImgClearMn->isChecked()) askAndDeleteSelectedPicture();
        return;
    }
    if (button == Qt::RightButton) {
        if ((pos.x() > 0 && pos.x() < kStripWidth) || (pos.y() > 0 && pos.y() < kStripWidth)) {
            window_.FilmImg->setCursor(Qt::SizeAllCursor);
            // Gives the first move a reference point; an older one could turn it into a step in a
            // direction unrelated to the drag.
            rememberPointer(pos);
        }
        return;
    }
    if (button == Qt::MiddleButton) {
        window_.FilmImg->setCursor(Qt::SizeAllCursor);
        rememberPointer(pos);
    }
}

void FilmPageEditor::askAndDeleteLabelsAt(QPointF page) {
    FilmBuffer& film = window_.film();
    const int i = editing_.CURFPOS;
    const FilmCell cell{film.IMGRPOS[i], film.IMGCPOS[i]};
    const FilmPageMapping m = mapping();
    // Does not stop at the first hit: when several labels start near the click, each gets its own
    // question.
    for (int k = 0; k <= std::min<int>(film.IMGLABELCNT[i], kFilmLabelSlots - 1); ++k) {
        QString& text = film.IMGLABELTXT[i][k];
        if (text.isEmpty()) continue;
        const QPoint start = m.pageFromLabel(film.OIMGLABELPT[i][k], cell);
        // Each axis is checked on its own: for a start at (100, 100) a click at (105, 95) is near
        // and one at (106, 100) is not.
        if (std::abs(page.x() - start.x()) > kLabelGrip || std::abs(page.y() - start.y()) > kLabelGrip) continue;
        if (!prompter_.askYesNo(QStringLiteral("Label Deletion"),
                                QStringLiteral("Do you want to delete the Label: ") + text + QStringLiteral(" ?")))
            continue;
        // IMGLABELCNT stays as it is: other labels keep their slots, and the empty text marks this
        // one as deleted.
        text.clear();
        film.OIMGLABELPT[i][k] = QPoint(0, 0);
        film.EIMGLABELPT[i][k] = QPoint(0, 0);
        window_.filmrefresh();
    }
}

void FilmPageEditor::askAndDeleteSelectedPicture() {
    FilmBuffer& film = window_.film();
    // A cell without a picture has nothing to delete.
    if (editing_.CURFPOS >= film.FILMPOS) return;
    if (!prompter_.askYesNo(QStringLiteral("Image Deletion"), QStringLiteral("Do you want to delete the selected Image n° ") +
                                                                  QString::number(editing_.CURFPOS + 1) +
                                                                  QStringLiteral(" ?")))
        return;
    film.removePictures(editing_.CURFPOS, 1);
    showFirstPageAfterRemoval();
}

void FilmPageEditor::showFirstPageAfterRemoval() {
    forgetSelection();
    // The page remembered for the double click may be gone after the removal, so layout and page
    // go back to the first.
    editing_.BAKSELBOXPOS = editing_.BAKSCBPOS = 0;
    {
        // Setting the maximum and value can emit the scroll bar's signals; they are blocked so
        // that the one refresh below draws the final state.
        const QSignalBlocker quiet(window_.FilmScb);
        window_.FilmScb->setMaximum(window_.film().lastPage());
        window_.FilmScb->setValue(0);
    }
    window_.filmrefresh();
}

void FilmPageEditor::FilmImgMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos) {
    FilmBuffer& film = window_.film();
    if (button == Qt::LeftButton) {
        const int i = editing_.labelPicture;
        if (modifiers.testFlag(Qt::ShiftModifier) && !editing_.BPSTATE && i >= 0) {
            const FilmPageMapping m = mapping();
            const int slot = film.IMGLABELCNT[i];
            film.EIMGLABELPT[i][slot] = m.labelFromPage(m.pageFromView(pos), {film.IMGRPOS[i], film.IMGCPOS[i]});
            const std::optional<QString> text =
                prompter_.askText(QStringLiteral("Please Type in a Label Caption"), QStringLiteral("Label Caption"), QString());
            // Without a text the count stays, so the points in this slot remain unused and the
            // next label overwrites them.
            if (text) {
                // Slot 255 takes no label: the 8-bit count would wrap from 255 to 0 and hide every
                // label of the picture.
                if (slot >= kFilmLabelLimit) {
                    prompter_.showMessage(QStringLiteral("No Label Left !"));
                } else {
                    film.IMGLABELTXT[i][slot] = *text;
                    ++film.IMGLABELCNT[i];
                }
            }
        }
        // Whatever happened, the drag is over and the page shows the labels as they are.
        const bool dragged = i >= 0;
        editing_.BPSTATE = false;
        editing_.labelPicture = -1;
        editing_.FPICTINITIAL = QImage();
        if (dragged) window_.filmrefresh();
        return;
    }
    if (button == Qt::RightButton || button == Qt::MiddleButton) {
        window_.FilmImg->unsetCursor();
        rememberPointer(pos);
    }
}

// Switches between a grid and the single-picture layout. Going in, the grid's layout and page are
// remembered; coming back, they are restored.
void FilmPageEditor::FilmImgDblClick() {
    if (window_.FilmSelBox->currentIndex() != 0) {
        if (!hasSelection()) return;
        editing_.BAKSELBOXPOS = window_.FilmSelBox->currentIndex();
        editing_.BAKSCBPOS = window_.FilmScb->value();
        const int picture = editing_.CURFPOS;
        // The layout box's change handler shows the last page of the new layout first.
        window_.FilmSelBox->setCurrentIndex(0);
        // With one picture per page the page number is the picture's slot.
        window_.FilmScb->setValue(picture);
    } else {
        window_.FilmSelBox->setCurrentIndex(editing_.BAKSELBOXPOS);
        window_.FilmScb->setValue(editing_.BAKSCBPOS);
    }
    // The selection belonged to the layout just left; the next move or press finds it anew.
    editing_.CURFPOS = -1;
}

void FilmPageEditor::FilmClearBtnClick() {
    FilmBuffer& film = window_.film();
    if (window_.AllFilmClearMn->isChecked()) {
        if (!prompter_.askYesNo(QStringLiteral("Delete All Films"), QStringLiteral("Are you Sure ?"))) return;
        film.removeAll();
        forgetSelection();
        editing_.BAKSELBOXPOS = editing_.BAKSCBPOS = 0;
        {
            const QSignalBlocker quiet(window_.FilmScb);
            window_.FilmScb->setRange(0, 0);
        }
        // Blank, without a grid, until the next refresh.
        window_.showBlankPage();
    } else if (window_.PageFilmClearMn->isChecked()) {
        if (!prompter_.askYesNo(QStringLiteral("Delete Current Page"), QStringLiteral("Are you Sure ?"))) return;
        // removePictures shortens the count on a part-filled page: with 8 pictures at 6 per page,
        // page 1 drops slots 6 and 7.
        film.removePictures(window_.FilmScb->value() * film.FILMIMGNB, film.FILMIMGNB);
        showFirstPageAfterRemoval();
    }
    // "Delete Selected Image": pictures go one by one with Ctrl-click.
}

void FilmPageEditor::FAnotBtnClick() {
    FilmBuffer& film = window_.film();
    if (window_.AllAnotMn->isChecked()) {
        if (!prompter_.askYesNo(QStringLiteral("Labels Deletion"), QStringLiteral("Do you want to delete all Labels ?")))
            return;
        film.clearLabels(0, kFilmSlots - 1);
    } else if (window_.PageAnotMn->isChecked()) {
        if (!prompter_.askYesNo(QStringLiteral("Labels Deletion"), QStringLiteral("Do you want to delete all Page Labels ?")))
            return;
        const int first = window_.FilmScb->value() * film.FILMIMGNB;
        // clearLabels includes its last slot, hence the - 1: page 2 at 6 per page covers slots 12
        // to 17.
        film.clearLabels(first, first + film.FILMIMGNB - 1);
    } else {
        // "Delete Selected Label": labels go one by one with Ctrl-click.
        return;
    }
    window_.filmrefresh();
}

}  // namespace qv
