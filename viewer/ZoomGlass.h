#pragma once
// The zoom glass ("G"): while the left button is held, a square half the picture's size, centred
// on the pointer, shows the quarter of the picture around the pointer enlarged twice with smooth
// resampling; the release gives back the press-time picture exactly. It reads no volume and
// renders nothing.
#include <QImage>
#include <QPoint>

#include "viewer/ViewportMouse.h"

namespace qv {

// The picture with the glass centred on picture point `at`: its pixels replaced, nothing drawn
// around it, black where the source lies beyond the picture's edges.
QImage withZoomGlass(const QImage& picture, QPoint at);

class ZoomGlass : public PanelTool {
public:
    explicit ZoomGlass(ViewerHost& viewer);

    bool press(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers) override;
    void move(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers, QPoint picturePoint) override;
    void release(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers, QPointF picturePoint) override;

private:
    ViewerHost& viewer_;
};

}  // namespace qv
