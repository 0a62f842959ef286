/*
 * Sets the check mark and bold font together, and reads the default mark back from the font.
 */
#include "dialogs/MenuMarks.h"

#include <QAction>
#include <QFont>

namespace qv {

void setMenuMarks(QAction* item, bool on) {
    item->setCheckable(true);
    item->setChecked(on);
    QFont font = item->font();
    font.setBold(on);
    item->setFont(font);
}

bool hasDefaultMark(const QAction* item) { return item->font().bold(); }

}  // namespace qv
