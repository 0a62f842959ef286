#pragma once
// Editing the film page with the mouse and the two delete buttons: the pointer selects the
// picture under it; Shift with the left button draws a label, Ctrl with the left button deletes
// a label or a picture; right drags in the left and top strips zoom and turn, a middle drag
// pans; a double click shows the selected picture alone and back. The delete buttons remove
// all pictures or the current page, all labels or the page's labels.
#include <QImage>
#include <QObject>
#include <QPoint>
#include <cstdint>
#include <vector>

#include "viewer/film/FilmPageMapping.h"

class QMouseEvent;

namespace qv {

class Prompter;
class QVFilmFrm;

struct FilmEditing {
    int32_t CURFPOS = -1;  // the picture under the pointer; -1 when the pointer is over no cell
    bool BPSTATE = false;  // the press only reset a transform: its release asks nothing
    QImage FPICTINITIAL;   // the page as it was when a label drag started
    int32_t labelPicture = -1;  // the picture a label drag started on, -1 while none runs
    int32_t BAKSELBOXPOS = 0, BAKSCBPOS = 0;  // layout and page the double click returns to
};

class FilmPageEditor : public QObject {
    Q_OBJECT
public:
    FilmPageEditor(QVFilmFrm& window, Prompter& prompter);

    const FilmEditing& editing() const { return editing_; }
    // Where the pointer lies on the page shown.
    FilmPageMapping mapping() const;
    // Nothing selected and no drag under way: the page's pictures were removed or moved.
    void forgetSelection();

    void FilmClearBtnClick();
    void FAnotBtnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FilmImgMouseMove(Qt::MouseButtons held, Qt::KeyboardModifiers modifiers, QPoint pos);
    void FilmImgMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void FilmImgMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void FilmImgDblClick();

    void selectAt(QPoint pos);
    bool hasSelection() const;
    // The slots a zoom, rotation or pan drag changes: the picture shown in the one-image layout,
    // otherwise every picture and the next free slot, so the next capture starts alike.
    std::vector<int> dragTargets() const;
    void rememberPointer(QPoint pos);
    // Resets a transformed selected picture and marks the press as spent; false when there was
    // nothing to reset.
    bool resetTransformOfSelection();
    void drawRubberBand();
    void askAndDeleteLabelsAt(QPointF page);
    void askAndDeleteSelectedPicture();
    // The shown page after pictures were removed: the first page of what is left.
    void showFirstPageAfterRemoval();

    QVFilmFrm& window_;
    Prompter& prompter_;
    FilmEditing editing_;
};

}  // namespace qv
