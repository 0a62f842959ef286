#pragma once
// The main window's page control: the "Visualize" page with the suite's and the filming
// buttons, and the "Compute" and "Process" pages with a button per analysis module (the
// CT-perfusion program among them), each with its read-only caption field under it.
#include <QTabWidget>
#include <vector>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace qv {

class ModulePages : public QTabWidget {
    Q_OBJECT
public:
    explicit ModulePages(QWidget* parent);

    QWidget* VisualSheet = nullptr;
    QToolButton* VisualBtn = nullptr;  // opens the selected series in the viewer
    QToolButton* RunQVBtn = nullptr;
    QToolButton* BitBtn1 = nullptr;  // "Filming"
    QToolButton* HMRCompBtn = nullptr;
    // The suite's module buttons, named after their modules.
    std::vector<QToolButton*> suiteButtons;
    // Never shown: converts the report and stages the results of the last run.
    QPushButton* Button1 = nullptr;

private:
    // The caption fields of each page's first row: a caption never changes, so nothing to do.
    void Edit1Change() {}
    void Edit2Change() {}
};

}  // namespace qv
