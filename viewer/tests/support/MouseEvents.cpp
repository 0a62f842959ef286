/*
 * Builds Qt mouse, wheel and drag events by hand and delivers them synchronously to one widget, so
 * their effects are in place when a call returns. The mouse functions share one sender and differ
 * in event type and in which buttons count as changed and as held. The drop runs in two steps, the
 * second depending on the widget's answer to the first.
 */
#include "support/MouseEvents.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace qv::test {

namespace {

void send(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

void mousePress(QWidget* widget, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    send(widget, QEvent::MouseButtonPress, pos, button, button, modifiers);
}

void mouseDoubleClick(QWidget* widget, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    send(widget, QEvent::MouseButtonDblClick, pos, button, button, modifiers);
}

// No button changes during a move, so the held ones go only into the button state.
void mouseMove(QWidget* widget, QPoint pos, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers) {
    send(widget, QEvent::MouseMove, pos, Qt::NoButton, held, modifiers);
}

// Qt's button state on a release leaves out the button just let go, hence NoButton.
void mouseRelease(QWidget* widget, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    send(widget, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
}

bool dropOnto(QWidget* widget, const char* mimeType) {
    QMimeData data;
    // The payload is empty: only the MIME type tells the widget what is dragged.
    data.setData(QLatin1String(mimeType), QByteArray());
    const QPoint at = widget->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
}

void wheel(QWidget* widget, QPoint pos, QPoint angleDelta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), angleDelta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

}  // namespace qv::test
