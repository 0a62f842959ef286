#pragma once
// The cursor tool, panel function "U". With the shared cursor on, the press and every move of
// the left button place the cross of all selected viewports at the point under the mouse;
// otherwise a plain left drag walks the viewport's slices (a drag over the image's height walks
// the slider's whole range) and the release renders the slice reached. Alt+click on a 4D series
// in "T", "S" or "C" plots the clicked voxel's time curve over the picture; Ctrl+click hands
// the picture to the film, Ctrl+Shift+click then the following slices too.
#include "viewer/ViewportMouse.h"

namespace qv {

class FilmInterface;
class ViewerHost;

class CursorTool : public PanelTool {
public:
    CursorTool(ViewerHost& viewer, FilmInterface& film) : viewer_(viewer), film_(film) {}

    bool press(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers) override;
    void move(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers, QPoint picturePoint) override;
    void release(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers, QPointF picturePoint) override;

private:
    // The clicked voxel's time curve plotted over a fresh render with the click cross.
    void plotTimeCurve(int k, QPoint control);
    void placeSharedCursor(int k, QPoint control);

    ViewerHost& viewer_;
    FilmInterface& film_;
};

}  // namespace qv
