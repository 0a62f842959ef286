/*
 * Builds a one-tab page with hand-set geometry instead of layouts. The constructor fixes the
 * widths and the horizontal places; the vertical places are right only after arrange(), which has
 * to run again whenever the tree's height changes.
 */
#include "manager/window/RemoteNodesPage.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace qv {

RemoteNodesPage::RemoteNodesPage(int width, QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("FilesPageCtrl"));
    resize(width, height());
    auto* nodesPage = new QWidget;
    addTab(nodesPage, QStringLiteral("Remote Nodes"));
    DcmTreeView = new QTreeWidget(nodesPage);
    DcmTreeView->setObjectName(QStringLiteral("DcmTreeView"));
    DcmTreeView->setGeometry(0, 0, width - 8, 200);
    SNameLbl = new QLineEdit(nodesPage);
    SNameLbl->setObjectName(QStringLiteral("SNameLbl"));
    SNameLbl->setPlaceholderText(QStringLiteral("Patient Name"));
    SDateLbl = new QLineEdit(nodesPage);
    SDateLbl->setObjectName(QStringLiteral("SDateLbl"));
    SDateLbl->setPlaceholderText(QStringLiteral("Study Date"));
    SAccLbl = new QLineEdit(nodesPage);
    SAccLbl->setObjectName(QStringLiteral("SAccLbl"));
    SAccLbl->setPlaceholderText(QStringLiteral("Accession Number"));
    for (QLineEdit* edit : {SNameLbl, SDateLbl, SAccLbl}) edit->resize(width - 24, 24);
    const char* nodeButtons[][2] = {
        {"SearchNodeBtn", "Search"}, {"RetrieveNodeBtn", "Retrieve"}, {"IONodeBtn", "Export"}, {"CloseFilePageBtn", "Close"}};
    // The steps of 70 leave 4 pixels between buttons of 66, and the last one spans 218 to 284. All
    // sit at y = 0 until arrange() moves them.
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QLatin1String(nodeButtons[i][1]), nodesPage);
        button->setObjectName(QLatin1String(nodeButtons[i][0]));
        button->setGeometry(8 + i * 70, 0, 66, 28);
        buttons[i] = button;
    }
    UpdateBtn = new QPushButton(QStringLiteral("Update"), nodesPage);
    UpdateBtn->setObjectName(QStringLiteral("UpdateBtn"));
    UpdateBtn->setGeometry(8, 0, 66, 28);
    UpdateBtn->setEnabled(false);
    UpdateBtn->hide();
}

// Each widget is placed from the one above it, so the order of the moves matters. With a tree of
// 200 and fields 24 high, the name is at 224, the date at 276, the accession number at 328 and the
// buttons at 364. UpdateBtn is not in the array and stays where it is.
void RemoteNodesPage::arrange(int treeHeight) {
    DcmTreeView->resize(DcmTreeView->width(), treeHeight);
    SNameLbl->move(8, DcmTreeView->height() + 24);
    SDateLbl->move(8, SNameLbl->y() + SNameLbl->height() + 28);
    SAccLbl->move(8, SDateLbl->y() + SDateLbl->height() + 28);
    const int buttonTop = SAccLbl->y() + SAccLbl->height() + 12;
    for (QPushButton* button : buttons) button->move(button->x(), buttonTop);
}

}  // namespace qv
