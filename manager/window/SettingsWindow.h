#pragma once
// The settings window: shows dbdefaults.ini as it was at start-up, edits the incoming
// folder, the local node and the list of remote nodes, and writes the file back.
#include <QWidget>
#include <vector>

#include "manager/store/DbDefaults.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qv {

class Prompter;

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(const QString& appFolder, Prompter& prompter, QWidget* parent = nullptr);

    // The settings as the window's fields hold them now.
    SettingsContent content() const;
    const std::vector<TDcmNodesRec>& nodeTable() const { return nodes_; }

signals:
    // Saved: the program ends so that the new settings take effect at the next start.
    void endProgramRequested();
    void highResFastDisplayChanged(bool on);

protected:
    // Opens centred on the main window.
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    // The handlers of the node list and the buttons.
    void NodeDcmLstClick();
    void AddNodeBtnClick();
    void DelNodeBtnClick();
    void ClearBtnClick();
    void SaveBtnClick();
    void CloseBtnClick();

    QString appFolder_;
    Prompter& prompter_;
    std::vector<TDcmNodesRec> nodes_;  // entry i is item i of the node list

    QLineEdit* QVMPathLbl = nullptr;
    QLineEdit* HostDcmAETLbl = nullptr;
    QLineEdit* HostDcmIPLbl = nullptr;
    QLineEdit* HostDcmPortLbl = nullptr;
    QListWidget* NodeDcmLst = nullptr;
    QLineEdit* NodeDcmAETLbl = nullptr;
    QLineEdit* NodeDcmIPLbl = nullptr;
    QLineEdit* NodeDcmPortLbl = nullptr;
    QCheckBox* MultiThrChk = nullptr;
    QCheckBox* HRFastDispChk = nullptr;
};

}  // namespace qv
