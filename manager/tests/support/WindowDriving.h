#pragma once
// Drives a window as its user does: clicks a button, triggers a menu item, chooses a node in
// the main window's node menu, drops files on it; and lets the main window's 10-second timer
// tick. A control that is missing fails the test.
#include <QStringList>

class QWidget;

namespace qv::test {

// Clicks the button of that object name below `window`.
void clickButton(QWidget& window, const char* name);
// Triggers the menu item of that object name below `window`.
void triggerAction(QWidget& window, const char* name);
// Triggers the node menu's item for remote node `node` (its index in the settings).
void chooseNode(QWidget& window, int node);
// Drops the files on the window, as from a file manager.
void dropFiles(QWidget& window, const QStringList& paths);
// One tick of the main window's timer.
void tick(QWidget& window);

}  // namespace qv::test
