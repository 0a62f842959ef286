#pragma once
// Mouse and wheel events with explicit buttons and modifiers, delivered to one widget through
// QApplication::sendEvent (QTest's mouse moves carry no modifiers).
#include <QPoint>
#include <Qt>

class QWidget;

namespace qv::test {

void mousePress(QWidget* widget, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {});
// A second press in quick succession, as the toolkit delivers it.
void mouseDoubleClick(QWidget* widget, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {});
void mouseMove(QWidget* widget, QPoint pos, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = {});
void mouseRelease(QWidget* widget, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {});
// One wheel event; angleDelta (0, 120) is one notch away from the user.
void wheel(QWidget* widget, QPoint pos, QPoint angleDelta, Qt::KeyboardModifiers modifiers = {});
// A drag carrying data of the given MIME type let go over the middle of the widget, as the
// toolkit's drag delivers it: entered, then dropped if the widget takes it. Whether it took the
// drop.
bool dropOnto(QWidget* widget, const char* mimeType);

}  // namespace qv::test
