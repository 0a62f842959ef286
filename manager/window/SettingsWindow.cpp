/*
 * Edits the lines of dbdefaults.ini in a form. FormCreate() reads the file into the edit fields
 * and into nodes_, the buttons change these in memory, and SaveBtnClick() gathers them through
 * content(), checks them and writes the file back. Row i of NodeDcmLst stands for nodes_[i], so
 * whatever adds or removes an entry must do it in both. Saved settings are not applied to the
 * running program; a signal asks for its end instead.
 */
#include "manager/window/SettingsWindow.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "manager/store/LineFile.h"
#include "dialogs/Prompter.h"
#include "manager/store/StoreFolders.h"

namespace qv {

namespace {

QLineEdit* addEdit(QFormLayout* form, const char* name, const char* label) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    form->addRow(QLatin1String(label), edit);
    return edit;
}

// The button is created without a parent; it gets one when its row joins the window's layout.
QPushButton* addButton(QBoxLayout* row, const char* name, const char* caption) {
    auto* button = new QPushButton(QLatin1String(caption));
    button->setObjectName(QLatin1String(name));
    row->addWidget(button);
    return button;
}

}  // namespace

// The trailing slash on appFolder_ lets the file name be appended directly when loading and
// saving.
SettingsWindow::SettingsWindow(const QString& appFolder, Prompter& prompter, QWidget* parent)
    : QWidget(parent, Qt::Window), appFolder_(withTrailingSlash(appFolder)), prompter_(prompter) {
    setObjectName(QStringLiteral("QVMSettingsFrm"));
    setWindowTitle(QStringLiteral("Marvolt Manager Settings"));
    auto* top = new QVBoxLayout(this);

    auto* dataBase = new QGroupBox(QStringLiteral("DataBase Settings"));
    auto* dataBaseForm = new QFormLayout(dataBase);
    QVMPathLbl = addEdit(dataBaseForm, "QVMPathLbl", "Incoming Path @ : ");
    top->addWidget(dataBase);

    auto* host = new QGroupBox(QStringLiteral("Host Dicom Settings"));
    auto* hostForm = new QFormLayout(host);
    HostDcmAETLbl = addEdit(hostForm, "HostDcmAETLbl", "AET : ");
    HostDcmIPLbl = addEdit(hostForm, "HostDcmIPLbl", "IP : ");
    HostDcmPortLbl = addEdit(hostForm, "HostDcmPortLbl", "Port : ");
    top->addWidget(host);

    auto* network = new QGroupBox(QStringLiteral("Network Nodes Dicom Settings"));
    auto* networkRow = new QHBoxLayout(network);
    NodeDcmLst = new QListWidget;
    NodeDcmLst->setObjectName(QStringLiteral("NodeDcmLst"));
    networkRow->addWidget(NodeDcmLst);
    auto* nodeColumn = new QVBoxLayout;
    auto* nodeForm = new QFormLayout;
    NodeDcmAETLbl = addEdit(nodeForm, "NodeDcmAETLbl", "AET : ");
    NodeDcmIPLbl = addEdit(nodeForm, "NodeDcmIPLbl", "IP : ");
    NodeDcmPortLbl = addEdit(nodeForm, "NodeDcmPortLbl", "Port : ");
    nodeColumn->addLayout(nodeForm);
    auto* nodeButtons = new QHBoxLayout;
    connect(addButton(nodeButtons, "AddNodeBtn", "Add"), &QPushButton::clicked, this, &SettingsWindow::AddNodeBtnClick);
    connect(addButton(nodeButtons, "DelNodeBtn", "Delete"), &QPushButton::clicked, this,
            &SettingsWindow::DelNodeBtnClick);
    connect(addButton(nodeButtons, "ClearBtn", "Clear"), &QPushButton::clicked, this, &SettingsWindow::ClearBtnClick);
    nodeColumn->addLayout(nodeButtons);
    MultiThrChk = new QCheckBox(QStringLiteral("Multithreaded"));
    MultiThrChk->setObjectName(QStringLiteral("MultiThrChk"));
    HRFastDispChk = new QCheckBox(QStringLiteral("High Res."));
    HRFastDispChk->setObjectName(QStringLiteral("HRFastDispChk"));
    // Set before the toggled signal is connected below, so building the window does not emit
    // highResFastDisplayChanged. The value matches the viewer window's own starting value, and the
    // two have to stay equal.
    HRFastDispChk->setChecked(true);
    nodeColumn->addWidget(MultiThrChk);
    nodeColumn->addWidget(HRFastDispChk);
    networkRow->addLayout(nodeColumn);
    top->addWidget(network);
    // itemClicked comes from the mouse only, so moving through the list with the keyboard leaves
    // the edit fields as they are.
    connect(NodeDcmLst, &QListWidget::itemClicked, this, &SettingsWindow::NodeDcmLstClick);
    connect(HRFastDispChk, &QCheckBox::toggled, this, &SettingsWindow::highResFastDisplayChanged);

    auto* bottom = new QHBoxLayout;
    connect(addButton(bottom, "SaveBtn", "Save Settings"), &QPushButton::clicked, this, &SettingsWindow::SaveBtnClick);
    connect(addButton(bottom, "CloseBtn", "Close"), &QPushButton::clicked, this, &SettingsWindow::CloseBtnClick);
    top->addLayout(bottom);

    // Runs last because it writes to widgets created above.
    FormCreate();
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window is centred on its parent at each show, so a place the user dragged it to is not
    // kept after hiding.
    if (const QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
}

// Loads the form by line position: path, multithreading, then the host's IP, AET and port, then
// three lines per remote node. A file that ends early leaves the remaining fields empty.
void SettingsWindow::FormCreate() {
    NodeDcmLst->clear();
    for (QLineEdit* edit : {NodeDcmAETLbl, NodeDcmIPLbl, NodeDcmPortLbl, HostDcmAETLbl, HostDcmIPLbl, HostDcmPortLbl})
        edit->clear();
    MultiThrChk->setChecked(false);
    nodes_.clear();

    // A file that cannot be read counts as an empty one, and the form simply stays blank.
    const QStringList lines = readLines(appFolder_ + QStringLiteral("dbdefaults.ini")).value_or(QStringList{});
    if (lines.isEmpty()) return;
    QVMPathLbl->setText(lines[0]);
    if (lines.size() < 2) return;
    const std::optional<bool> multithreaded = multithreadingFromLine(lines[1]);
    if (!multithreaded) {
        prompter_.showMessage(QStringLiteral("dbdefaults.ini: line 2 \"%1\" is not a number; the settings after it "
                                             "were not read.")
                                  .arg(lines[1]));
        return;
    }
    MultiThrChk->setChecked(*multithreaded);
    // Lines past the end of a short file read as empty text instead of indexing out of range.
    auto at = [&](int i) { return i < lines.size() ? lines[i] : QString(); };
    HostDcmIPLbl->setText(at(2));
    HostDcmAETLbl->setText(at(3));
    HostDcmPortLbl->setText(at(4));
    // Complete triples only, and no more than the file can hold.
    for (int first = kLocalNodeLines; first + 2 < lines.size() && first + 2 < kMaxSettingsLines; first += 3) {
        // The file holds IP, AET, port, while the record takes AET, IP, port, hence the swapped
        // first two indexes. One or two leftover lines at the end make no node.
        nodes_.push_back(TDcmNodesRec{lines[first + 1], lines[first], lines[first + 2]});
        NodeDcmLst->addItem(lines[first + 1]);
    }
}

// Node fields that were typed but not added with the Add button are not part of the result; only
// nodes_ is.
SettingsContent SettingsWindow::content() const {
    return SettingsContent{QVMPathLbl->text(), MultiThrChk->isChecked(), HostDcmIPLbl->text(),
                           HostDcmAETLbl->text(), HostDcmPortLbl->text(), nodes_};
}

void SettingsWindow::NodeDcmLstClick() {
    const int i = NodeDcmLst->currentRow();
    // The current row can remain set while its item is no longer selected, so both are checked;
    // with an empty list the row is -1.
    if (i < 0 || i >= static_cast<int>(nodes_.size()) || !NodeDcmLst->currentItem()->isSelected()) return;
    NodeDcmAETLbl->setText(nodes_[i].AET);
    NodeDcmIPLbl->setText(nodes_[i].IP);
    NodeDcmPortLbl->setText(nodes_[i].PORT);
}

void SettingsWindow::AddNodeBtnClick() {
    if (static_cast<int>(nodes_.size()) >= kMaxDicomNodes) {
        prompter_.showMessage(QStringLiteral("No free Network Node available!"));
        return;
    }
    const TDcmNodesRec node{NodeDcmAETLbl->text(), NodeDcmIPLbl->text(), NodeDcmPortLbl->text()};
    // checkNode() returns the text to show, and an empty text means the node is accepted. An
    // existing node cannot be edited in place: it is deleted and added again.
    if (const QString message = checkNode(node); !message.isEmpty()) {
        prompter_.showMessage(message);
        return;
    }
    nodes_.push_back(node);
    NodeDcmLst->addItem(node.AET);
}

void SettingsWindow::DelNodeBtnClick() {
    if (!prompter_.askYesNo(QStringLiteral("Deleting Selected Dicom Node..."), QStringLiteral("Are you Sure ?"))) return;
    const int i = NodeDcmLst->currentRow();
    if (i < 0 || i >= static_cast<int>(nodes_.size()) || !NodeDcmLst->currentItem()->isSelected()) return;
    // takeItem() hands the item over to the caller, so it must be deleted here. The same index is
    // then erased from nodes_ to keep the rows and the nodes in step.
    delete NodeDcmLst->takeItem(i);
    nodes_.erase(nodes_.begin() + i);
}

// Empties the three input fields only; the list and nodes_ keep their entries.
void SettingsWindow::ClearBtnClick() {
    NodeDcmAETLbl->clear();
    NodeDcmIPLbl->clear();
    NodeDcmPortLbl->clear();
}

// Nothing is written until the user has agreed and checkSettings() has returned an empty message.
// A refused check or a failed write leaves the window open with its input and does not ask the
// program to end. The line order made by settingsLines() has to match what FormCreate() reads.
void SettingsWindow::SaveBtnClick() {
    if (!prompter_.askYesNo(QStringLiteral("Saving Application Settings..."), QStringLiteral("Are you Sure ?"))) return;
    const SettingsContent settings = content();
    if (const QString message = checkSettings(settings); !message.isEmpty()) {
        prompter_.showMessage(message);
        return;
    }
    if (!writeLinesAtomically(appFolder_ + QStringLiteral("dbdefaults.ini"), settingsLines(settings))) {
        prompter_.showMessage(QStringLiteral("Unable to write ") + appFolder_ + QStringLiteral("dbdefaults.ini"));
        return;
    }
    prompter_.showMessage(QStringLiteral("Restart Application to take changes into account!"));
    emit endProgramRequested();
}

// Hiding keeps the widgets and nodes_, so unsaved changes are still there at the next show.
void SettingsWindow::CloseBtnClick() { hide(); }

}  // namespace qv
