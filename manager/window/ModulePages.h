#pragma once
// The main window's page control: the "Visualize" page with the suite's button, and the
// "Compute" and "Process" pages with a button per analysis module (the CT-perfusion program
// among them).
#include <QTabWidget>
#include <vector>

class QToolButton;

namespace qv {

class ModulePages : public QTabWidget {
    Q_OBJECT
public:
    explicit ModulePages(QWidget* parent);

    QWidget* VisualSheet = nullptr;
    QToolButton* VisualBtn = nullptr;  // opens the selected series in the viewer
    QToolButton* RunQVBtn = nullptr;
    QToolButton* HMRCompBtn = nullptr;
    // The suite's module buttons, named after their modules.
    std::vector<QToolButton*> suiteButtons;
};

}  // namespace qv
