/*
 * Builds a two-level menu that starts out marked for a regular export. Choosing an item moves no
 * marks to the others here: the owner connects to the public actions and sets the marks itself.
 * Only the click on the submenu's own item needs a signal from this class.
 */
#include "manager/window/ImportExportMenu.h"

#include <QMouseEvent>

#include "dialogs/MenuMarks.h"

namespace qv {

ImportExportMenu::ImportExportMenu(QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("IOMn"));
    QMenu* exportMenu = addMenu(QStringLiteral("Export Dicom Files"));
    ExportDcmMn = exportMenu->menuAction();
    ExportDcmMn->setObjectName(QStringLiteral("ExportDcmMn"));
    RegExportMn = exportMenu->addAction(QStringLiteral("Regular"));
    RegExportMn->setObjectName(QStringLiteral("RegExportMn"));
    DDirExportMn = exportMenu->addAction(QStringLiteral("DICOMDIR"));
    DDirExportMn->setObjectName(QStringLiteral("DDirExportMn"));
    ImportDcmMn = addAction(QStringLiteral("Import Dicom Files"));
    ImportDcmMn->setObjectName(QStringLiteral("ImportDcmMn"));
    // Two items start marked together, one on each level: the direction and, within it, the
    // layout.
    for (QAction* item : {ExportDcmMn, RegExportMn, DDirExportMn, ImportDcmMn})
        setMenuMarks(item, item == ExportDcmMn || item == RegExportMn);
}

void ImportExportMenu::mouseReleaseEvent(QMouseEvent* event) {
    // A submenu's own item is never triggered by the toolkit, so its click is taken here.
    if (event->button() == Qt::LeftButton && actionAt(event->position().toPoint()) == ExportDcmMn) emit exportChosen();
    QMenu::mouseReleaseEvent(event);
}

}  // namespace qv
