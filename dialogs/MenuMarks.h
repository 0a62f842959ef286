#pragma once
// The two marks of a radio-like menu item: the check mark and the default mark, shown bold.
// The menus keep their choice in these marks, so an item's marks are its state.
class QAction;

namespace qv {

// Gives the item both marks, or takes both away.
void setMenuMarks(QAction* item, bool on);
bool hasDefaultMark(const QAction* item);

}  // namespace qv
