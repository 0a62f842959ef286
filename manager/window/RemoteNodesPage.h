#pragma once
// The remote-nodes page beside the grids: the answers of a search as a tree, the search fields
// (patient name, study date, accession number) and the page's buttons Search, Retrieve,
// Import/Export and Close.
#include <QTabWidget>
#include <array>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace qv {

class RemoteNodesPage : public QTabWidget {
    Q_OBJECT
public:
    RemoteNodesPage(int width, QWidget* parent);

    // Sets the tree's height and places the fields and the buttons below it.
    void arrange(int treeHeight);

    QTreeWidget* DcmTreeView = nullptr;
    QLineEdit* SNameLbl = nullptr;
    QLineEdit* SDateLbl = nullptr;
    QLineEdit* SAccLbl = nullptr;
    // SearchNodeBtn, RetrieveNodeBtn, IONodeBtn, CloseFilePageBtn.
    std::array<QPushButton*, 4> buttons{};
    // Hidden and disabled: nothing shows or enables it.
    QPushButton* UpdateBtn = nullptr;
};

}  // namespace qv
