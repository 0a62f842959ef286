#pragma once
// A pop-up menu that the eight viewports' buttons of one kind share. It remembers the control
// that opened it last (its popup component), so that a handler acts on the viewport whose
// button that is and on no other. Its items are radio-like: they keep the user's choice in
// their check and default (bold) marks, which only the handlers set.
#include <QMenu>
#include <functional>
#include <initializer_list>
#include <vector>

namespace qv {

class SharedMenu : public QMenu {
    Q_OBJECT
public:
    SharedMenu(const QString& objectName, QWidget* parent);

    // The control opens the menu with a right click, as its context menu.
    void attach(QWidget* control);
    // Shows the menu at a screen point, opened by `component`.
    void popupFrom(QObject* component, const QPoint& globalPos);
    QObject* popupComponent() const { return popupComponent_; }
    void setPopupComponent(QObject* component) { popupComponent_ = component; }
    // The position in `controls` of the popup component, compared first to last; -1 for none.
    int indexOfPopupComponent(const std::vector<QObject*>& controls) const;

    // An item without marks whose handler runs when it is chosen. The handler sees the marks as
    // they were before the choice.
    QAction* addItem(const QString& caption, const QString& objectName, std::function<void()> handler);
    // Takes both marks from the items.
    static void clearMarks(std::initializer_list<QAction*> items);
    // Takes both marks from every item of the menu and of its submenus.
    void clearAllMarks();

private:
    QObject* popupComponent_ = nullptr;
};

}  // namespace qv
