#include "manager/window/ImportExportMenu.h"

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
    for (QAction* item : {ExportDcmMn, RegExportMn, DDirExportMn, ImportDcmMn}) item->setCheckable(true);
    ExportDcmMn->setChecked(true);
    RegExportMn->setChecked(true);
    connect(exportMenu, &QMenu::aboutToShow, this, &ImportExportMenu::exportMenuShown);
}

}  // namespace qv
