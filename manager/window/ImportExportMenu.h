#pragma once
// The menu behind the remote-nodes page's Import/Export button: "Export Dicom Files" (as
// "Regular" or "DICOMDIR") or "Import Dicom Files"; the ticked item is what the button does,
// the same items bear the default (bold) mark.
#include <QMenu>

namespace qv {

class ImportExportMenu : public QMenu {
    Q_OBJECT
public:
    explicit ImportExportMenu(QWidget* parent);

    QAction* ExportDcmMn = nullptr;
    QAction* RegExportMn = nullptr;
    QAction* DDirExportMn = nullptr;
    QAction* ImportDcmMn = nullptr;

signals:
    // A click on "Export Dicom Files" itself; hovering only opens its submenu.
    void exportChosen();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace qv
