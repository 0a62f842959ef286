/*
 * Attached controls open the menu through popupFrom, which records the opener before the menu
 * appears; a handler later turns that pointer into an index with indexOfPopupComponent. A chosen
 * item first gets its old check state back and then runs its handler.
 */
#include "viewer/SharedMenu.h"

#include <QAction>

#include "dialogs/MenuMarks.h"

namespace qv {

SharedMenu::SharedMenu(const QString& objectName, QWidget* parent) : QMenu(parent) { setObjectName(objectName); }

void SharedMenu::attach(QWidget* control) {
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this,
            [this, control](const QPoint& pos) { popupFrom(control, control->mapToGlobal(pos)); });
}

void SharedMenu::popupFrom(QObject* component, const QPoint& globalPos) {
    popupComponent_ = component;
    popup(globalPos);
}

int SharedMenu::indexOfPopupComponent(const std::vector<QObject*>& controls) const {
    // A null popup component matches nothing, not even a null entry in the list, so the answer is
    // then -1.
    for (size_t i = 0; i < controls.size(); ++i)
        if (popupComponent_ && controls[i] == popupComponent_) return static_cast<int>(i);
    return -1;
}

QAction* SharedMenu::addItem(const QString& caption, const QString& objectName, std::function<void()> handler) {
    QAction* item = addAction(caption);
    item->setObjectName(objectName);
    setMenuMarks(item, false);
    // A checkable item turns its own check over when chosen; the handler alone sets the marks.
    connect(item, &QAction::triggered, this, [item, handler = std::move(handler)](bool checked) {
        // setChecked does not emit triggered, so putting the check back cannot start the handler a
        // second time.
        item->setChecked(!checked);
        handler();
    });
    return item;
}

void SharedMenu::clearMarks(std::initializer_list<QAction*> items) {
    for (QAction* item : items) setMenuMarks(item, false);
}

void SharedMenu::clearAllMarks() {
    // A stack of menus still to visit replaces recursion; an item that opens a submenu loses its
    // own marks too.
    std::vector<const QMenu*> menus{this};
    while (!menus.empty()) {
        const QMenu* menu = menus.back();
        menus.pop_back();
        for (QAction* item : menu->actions()) {
            if (item->isSeparator()) continue;
            if (item->menu()) menus.push_back(item->menu());
            setMenuMarks(item, false);
        }
    }
}

}  // namespace qv
