#pragma once
// What the mouse does in one viewport's 3D view: a left drag (or any drag without Shift+right
// or the middle button) turns the volume, Shift with the right button windows it, the middle
// button pans it, the wheel moves the camera, a double click enlarges the viewport as on its
// 2D image, a press with Ctrl captures the view for filming and a series line dragged onto it
// is shown there. One handler per view, watching its events.
#include <QObject>
#include <QPoint>

class QMouseEvent;

namespace qv {

class ViewerHost;

class GpuViewHandler : public QObject {
public:
    // Watches the events of viewport `viewport`'s 3D view.
    GpuViewHandler(ViewerHost& viewer, int viewport);

    void MouseDown(QPoint at, Qt::KeyboardModifiers modifiers);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at);
    void MouseUp(QPoint at);
    void MouseWheel(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // With Ctrl: the view's picture as the next film picture.
    void captureForFilming();
    void windowDrag(QPoint at);
    void pan(QPoint at);
    void rotate(QPoint at);

    ViewerHost& viewer_;
    int v_;
};

}  // namespace qv
