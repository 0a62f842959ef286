/*
 * Finds controls by object name at any depth below the window and acts on them through Qt's own
 * calls and events, without a real mouse. Directly connected slots have run by the time a helper
 * returns. A missing control is recorded as a non-fatal failure, so the test carries on after it.
 */
#include "WindowDriving.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace qv::test {

namespace {

// Type and name must both match. The result may be null, so callers test it before use.
template <typename T>
T* named(QWidget& window, const char* name, const char* what) {
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found) ADD_FAILURE() << "no " << what << " " << name;
    return found;
}

}  // namespace

void clickButton(QWidget& window, const char* name) {
    if (auto* button = named<QAbstractButton>(window, name, "button")) button->click();
}

void triggerAction(QWidget& window, const char* name) {
    if (auto* action = named<QAction>(window, name, "menu item")) action->trigger();
}

// Items are matched by their data, not by their place in the menu.
void chooseNode(QWidget& window, int node) {
    if (auto* menu = window.findChild<QMenu*>(QStringLiteral("DcmNodesMn")))
        for (QAction* item : menu->actions())
            if (item->data().toInt() == node) {
                item->trigger();
                return;
            }
    ADD_FAILURE() << "no node menu item for node " << node;
}

void dropFiles(QWidget& window, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPointF at(window.width() / 2.0, window.height() / 2.0);
    // Qt offers a drop only to a widget that accepted the drag first, so the drop below depends on
    // the answer to this event.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted()) {
        ADD_FAILURE() << "the window refuses the drag";
        return;
    }
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}

// QTimer's timeout is a private signal that other code cannot emit, hence the call by name; the
// timer need not be running.
void tick(QWidget& window) {
    // The timer's own signal, as when its interval runs out.
    if (auto* timer = named<QTimer>(window, "DCMTimer", "timer"))
        if (!QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection)) ADD_FAILURE() << "the timer did not tick";
}

}  // namespace qv::test
