// The main window's DICOM network exchange: the storage listener, the node menu, and the
// Remote Nodes page's search and retrieval; sending the selected grid rows.
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <iostream>

#include "manager/analysis/AnalysisExchange.h"
#include "dialogs/BusyCursor.h"
#include "manager/network/DicomExchange.h"
#include "manager/window/ManagerWindow.h"
#include "manager/window/RemoteNodesPage.h"
#include "dialogs/Prompter.h"

namespace qv {

namespace {

// Each tree node below "Remote Dicom Series" keeps the answer file that describes it: a
// series its own answer, a study and a patient the answer of their (first) study. A series
// node also keeps how many images the node said it holds (-1: not said).
constexpr int kAnswerRole = Qt::UserRole + 1;
constexpr int kInstancesRole = Qt::UserRole + 2;

// Keeps a field's caption just above it wherever the layout moves the field.
class CaptionAbove : public QObject {
public:
    // The field is the parent of this object, which therefore lives as long as the field. The
    // label belongs to the field's parent instead, since a child of the field could not be drawn
    // outside it.
    CaptionAbove(QLineEdit* field, const QString& text) : QObject(field), caption_(new QLabel(text, field->parentWidget())) {
        field->installEventFilter(this);
        // Places the caption once now, because a field that is not moved again sends no event.
        place(field);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) place(static_cast<QWidget*>(watched));
        // False passes the event on, so the field still handles its own move or resize.
        return false;
    }

private:
    void place(QWidget* field) {
        // A field at y = 50 gets its caption at 30 to 47, two pixels clear of it; the layout must
        // leave 20 pixels free above each captioned field.
        caption_->setGeometry(field->x(), field->y() - 20, field->width(), 18);
    }
    QLabel* caption_;
};

// Lets the timer and repaints run between two sends; clicks wait until the send is over.
void letPendingEventsRun() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace

// An empty message means there is nothing to report. The caller is not told of a failure: the
// program goes on without a listener.
void ManagerWindow::startStorageListener() {
    const QString message = listener_.start(folders_.APPFOLDERPATH, folders_.STOREPATH, nodes_.LOCALDICOMAET,
                                            nodes_.LOCALDICOMPORT);
    if (message.isEmpty()) return;
    // An install without the DICOM tools is told on standard error, where the listener's own
    // output goes; a listener the settings keep from starting is told on the console.
    if (!QFileInfo(folders_.APPFOLDERPATH + QStringLiteral("bin/storescp")).exists())
        std::cerr << message.toStdString() << std::endl;
    else
        appendConsoleLine(message);
}

void ManagerWindow::stopStorageListener() { listener_.stop(); }

// Runs once, after the node items and the page exist; a second call would connect the handlers
// twice.
void ManagerWindow::connectNetworkControls() {
    for (int i = 0; i < kMaxDicomNodes; ++i)
        connect(nodeItems_[i], &QAction::triggered, this, [this, i](bool ticked) {
            // Searches, retrievals and sends read the three fields set here, not the menu, so tick
            // and fields must change together. Only the item acted on emits triggered: going from
            // node 0 to node 1 runs this branch for node 1 and nothing for node 0. The other
            // branch needs a click that unticks the chosen item itself.
            if (ticked) {
                DcmNodesMn->setDefaultAction(nodeItems_[i]);
                DICOMNODEAET_ = nodes_.DCMNODES[i].AET;
                DICOMNODEIP_ = nodes_.DCMNODES[i].IP;
                DICOMNODEPORT_ = nodes_.DCMNODES[i].PORT;
            } else {
                if (DcmNodesMn->defaultAction() == nodeItems_[i]) DcmNodesMn->setDefaultAction(nullptr);
                DICOMNODEAET_.clear();
                DICOMNODEIP_.clear();
                DICOMNODEPORT_.clear();
            }
        });
    // The first configured node starts chosen, so that the ticked item is the node in use.
    for (int i = 0; i < kMaxDicomNodes; ++i)
        if (!nodes_.DCMNODES[i].AET.isEmpty()) {
            // Goes through the item's trigger, so the handlers above must already be connected for
            // the node fields to be filled.
            EventDcmMnClick(i);
            break;
        }
    for (const char* name : {"DcmRetrieveBtn", "PatSendBtn"})
        if (auto* button = findChild<QPushButton*>(QLatin1String(name))) {
            // The right button opens the node menu here, while a left click keeps its own action.
            // The point arrives in the button's coordinates and popup() wants screen coordinates.
            button->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(button, &QWidget::customContextMenuRequested, this,
                    [this, button](const QPoint& at) { DcmNodesMn->popup(button->mapToGlobal(at)); });
        }

    FilesPageCtrl->DcmTreeView->setHeaderHidden(true);
    // Several series can be selected at once; the retrieval works through them one after another.
    FilesPageCtrl->DcmTreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    new CaptionAbove(FilesPageCtrl->SNameLbl, QStringLiteral("Patient Name"));
    new CaptionAbove(FilesPageCtrl->SDateLbl, QStringLiteral("Study Date"));
    new CaptionAbove(FilesPageCtrl->SAccLbl, QStringLiteral("Accession Number"));
    for (QLineEdit* field : {FilesPageCtrl->SNameLbl, FilesPageCtrl->SDateLbl, FilesPageCtrl->SAccLbl})
        connect(field, &QLineEdit::returnPressed, this, &ManagerWindow::QueryDcmFromNode);
    // The entries stand in the order of the page's buttons, and the loop below runs to the number
    // of buttons, so a button added there needs an entry here. The entry without a handler is
    // skipped: buildImportExportMenu() connects that button.
    const struct {
        const char* hint;
        void (ManagerWindow::*handler)();
    } pageButtons[] = {
        {"Search Remote Node", &ManagerWindow::QueryDcmFromNode},
        {"Import Selected Remote Serie(s)", &ManagerWindow::RetrieveDcmFromNode},
        {"", nullptr},  // import and export
        {"Close Remote Nodes Search & Retrieve", &ManagerWindow::CloseFilePageBtnClick},
    };
    for (size_t i = 0; i < FilesPageCtrl->buttons.size(); ++i) {
        if (!pageButtons[i].handler) continue;
        FilesPageCtrl->buttons[i]->setToolTip(QLatin1String(pageButtons[i].hint));
        connect(FilesPageCtrl->buttons[i], &QPushButton::clicked, this, pageButtons[i].handler);
    }
    connect(FilesPageCtrl->UpdateBtn, &QPushButton::clicked, this, &ManagerWindow::UpdateBtnClick);
}

void ManagerWindow::EventDcmMnClick(int node) {
    if (node < 0 || node >= kMaxDicomNodes || nodes_.DCMNODES[node].AET.isEmpty()) return;
    // Triggering toggles the tick (the group unticks the others) and runs the handler above.
    nodeItems_[node]->trigger();
}

void ManagerWindow::DcmRetrieveBtnClick() {
    writelog(QStringLiteral("Receive Dicom Files"));
    // isVisibleTo() also answers yes when the window itself is hidden, so the page counts as open
    // and the window is not widened twice.
    if (FilesPageCtrl->isVisibleTo(this)) return;
    // The page gets its space by widening the window: 1000 pixels with a page of 300 become 1300,
    // and closing the page takes the same 300 off again. FormResize() comes last so that it finds
    // the new width and the page's new state.
    resize(width() + FilesPageCtrl->width(), height());
    FilesPageCtrl->show();
    FormResize();
}

void ManagerWindow::CloseFilePageBtnClick() {
    if (!FilesPageCtrl->isVisibleTo(this)) return;
    resize(width() - FilesPageCtrl->width(), height());
    FilesPageCtrl->hide();
    FormResize();
}

void ManagerWindow::QueryDcmFromNode() {
    // The upper-case name is written back to the field, so the user sees what is searched for.
    FilesPageCtrl->SNameLbl->setText(FilesPageCtrl->SNameLbl->text().toUpper());
    const LocalNode local{nodes_.LOCALDICOMAET, nodes_.LOCALDICOMPORT};
    const TDcmNodesRec node{DICOMNODEAET_, DICOMNODEIP_, DICOMNODEPORT_};
    // A refusal returns before the tree is cleared, so the last search's results stay on view.
    if (const QString refusal = checkExchange(local, node); !refusal.isEmpty()) {
        prompter_.showMessage(refusal);
        return;
    }
    SearchResult found;
    {
        // The block ends the busy cursor before a message box can open.
        BusyCursor busy;
        // The old nodes hold paths of the previous search's answer files, so they go before a new
        // search writes to the folder.
        FilesPageCtrl->DcmTreeView->clear();
        found = searchRemoteNode(folders_.APPFOLDERPATH, folders_.STOREPATH + QStringLiteral("NetTemp/"), local, node,
                                 SearchFields{FilesPageCtrl->SNameLbl->text(), FilesPageCtrl->SDateLbl->text(),
                                              FilesPageCtrl->SAccLbl->text()});
        // This heading stands beside the patients at the top level and carries no answer file, by
        // which the retrieval knows to pass over it. It appears even when nothing was found.
        new QTreeWidgetItem(FilesPageCtrl->DcmTreeView, QStringList{QStringLiteral("Remote Dicom Series")});
        // All answers of one patient hang under one patient node, in whatever order the node
        // gave them.
        for (const RemotePatient& person : patientsOf(found)) {
            auto* patient = new QTreeWidgetItem(FilesPageCtrl->DcmTreeView, QStringList{remoteTreeText(person.name)});
            // The patient's studies are indexes into found.studies and there must be at least one.
            // With studies 0 and 2, the patient takes the answer of study 0 and both hang below
            // it.
            patient->setData(0, kAnswerRole, found.studies[person.studies.front()].answerFile);
            for (const size_t i : person.studies) {
                const RemoteStudy& study = found.studies[i];
                auto* studyItem = new QTreeWidgetItem(patient, QStringList{remoteTreeText(study.studyDate)});
                studyItem->setData(0, kAnswerRole, study.answerFile);
                for (const RemoteSeries& series : study.series) {
                    auto* seriesItem = new QTreeWidgetItem(studyItem, QStringList{series.text});
                    seriesItem->setData(0, kAnswerRole, series.answerFile);
                    seriesItem->setData(0, kInstancesRole, series.instances);
                }
            }
        }
        FilesPageCtrl->DcmTreeView->expandAll();
    }
    // Reported after the tree is filled, so whatever was answered before the error can still be
    // used.
    if (!found.error.isEmpty()) {
        appendConsoleLine(found.error);
        prompter_.showMessage(found.error);
    }
}

void ManagerWindow::RetrieveDcmFromNode() {
    const LocalNode local{nodes_.LOCALDICOMAET, nodes_.LOCALDICOMPORT};
    const TDcmNodesRec node{DICOMNODEAET_, DICOMNODEIP_, DICOMNODEPORT_};
    QString refusal = checkExchange(local, node);
    std::vector<QTreeWidgetItem*> chosen;
    // The heading has no answer file, so selecting it alone counts as selecting nothing.
    for (QTreeWidgetItemIterator it(FilesPageCtrl->DcmTreeView, QTreeWidgetItemIterator::Selected); *it; ++it)
        if (!(*it)->data(0, kAnswerRole).toString().isEmpty()) chosen.push_back(*it);
    // A refused node is reported ahead of an empty selection.
    if (refusal.isEmpty() && chosen.empty()) refusal = QStringLiteral("Select the remote series to import first.");
    if (!refusal.isEmpty()) {
        prompter_.showMessage(refusal);
        return;
    }

    QStringList messages;
    int received = 0;
    {
        BusyCursor busy;
        // movescu receives on the listener's port: the listener must be gone, and the port
        // free, before it binds it.
        stopStorageListener();
        const QString receivedFolder = folders_.STOREPATH + QStringLiteral("NetTemp/Received/");
        QStringList notStaged;
        // Images left from an earlier retrieval that could not be staged go first.
        received += stageReceivedFiles(receivedFolder, folders_.STOREPATH, &notStaged);
        // Meaningful only after the listener has stopped, since until then the listener itself may
        // hold the port.
        if (!localPortIsFree(local.PORT.toInt())) {
            messages << QStringLiteral("Retrieval failed: the local port %1 is in use by another program.").arg(local.PORT);
        } else {
            for (QTreeWidgetItem* item : chosen) {
                // The UIDs are read from the answer file only now, so the files of the last search
                // must still be in place.
                const AnswerUids uids = answerUids(item->data(0, kAnswerRole).toString());
                // An answer without a series UID ends the whole loop, not just this item: if the
                // second of three selected items has none, the first has been fetched and the
                // third is not tried. What was fetched is still sorted and counted below.
                if (uids.series.isEmpty()) {
                    messages << QStringLiteral("Import Series only!");
                    break;
                }
                const MoveReport move = moveSeries(folders_.APPFOLDERPATH, receivedFolder, local, node, uids);
                const QVariant instances = item->data(0, kInstancesRole);
                // A missing count must become -1, "not said"; toInt() on an empty value would give
                // 0, a node that holds no images.
                const QString shortfall = moveShortfall(move, instances.isValid() ? instances.toInt() : -1);
                // A run can fail and also fall short, and then both go into one message. A run
                // that ended well can still have brought too few images, which is reported as
                // incomplete.
                if (!move.run.ok)
                    messages << QStringLiteral("Retrieval of ") + item->text(0) + QStringLiteral(" failed: ") + move.run.error +
                                    (shortfall.isEmpty() ? QString() : QStringLiteral("; ") + shortfall);
                else if (!shortfall.isEmpty())
                    messages << QStringLiteral("Retrieval of ") + item->text(0) + QStringLiteral(" incomplete: ") + shortfall;
                // What did arrive is stored all the same.
                received += stageReceivedFiles(receivedFolder, folders_.STOREPATH, &notStaged);
            }
        }
        // The list is shared by all staging calls, and a file that stays behind can fail again at
        // each one, yet it should be named once.
        notStaged.removeDuplicates();
        for (const QString& file : notStaged)
            messages << QStringLiteral("Unable to stage the received file ") + file;
        // Does the timer's work at once instead of waiting for the next tick.
        DCMTimerTimer();
        // Every way through this block must end here: a return added after the listener was
        // stopped would leave the program without one.
        startStorageListener();
    }
    // Leftovers staged at the start count as well: 2 of them and 10 new images read as 12.
    appendConsoleLine(QStringLiteral("%1 file(s) received from ").arg(received) + node.AET + QStringLiteral("."));
    for (const QString& message : messages) {
        // The message boxes wait until the busy cursor is gone and the listener has been started
        // again, so an unanswered box holds up neither.
        appendConsoleLine(message);
        prompter_.showMessage(message);
    }
}

void ManagerWindow::sendToChosenNode(const QStringList& files) {
    const LocalNode local{nodes_.LOCALDICOMAET, nodes_.LOCALDICOMPORT};
    const TDcmNodesRec node{DICOMNODEAET_, DICOMNODEIP_, DICOMNODEPORT_};
    // The node is checked only when there is something to send, so an empty list ends without any
    // message, even with no node chosen.
    const QString refusal = files.isEmpty() ? QString() : checkExchange(local, node);
    QString failure;
    if (!files.isEmpty() && refusal.isEmpty()) {
        BusyCursor busy;
        OutputMem->clear();
        appendConsoleLine(QStringLiteral("Sending Dicom Files to Node, Please Wait..."));
        appendConsoleLine(QString(44, QLatin1Char('-')));
        // Gets the two lines above painted before the first send blocks the window.
        letPendingEventsRun();
        int failed = 0;
        for (int i = 0; i < files.size(); ++i) {
            const ToolRun run = sendFile(folders_.APPFOLDERPATH, local, node, files[i]);
            QString line = QString::number(i) + QStringLiteral("- ") + files[i];
            // A failed file does not stop the others: with 5 files of which 2 fail, the summary
            // reads "3 file(s) sent, 2 failed".
            if (!run.ok) {
                ++failed;
                line += QStringLiteral("  (not sent: ") + run.error + QLatin1Char(')');
            }
            appendConsoleLine(line);
            letPendingEventsRun();
        }
        appendConsoleLine(QString());
        if (failed == 0) {
            appendConsoleLine(QStringLiteral("Done, %1 files were sended to ").arg(files.size()) + node.AET +
                              QStringLiteral(" ."));
        } else {
            failure = QStringLiteral("Send to ") + node.AET +
                      QStringLiteral(" failed: %1 file(s) sent, %2 failed.").arg(files.size() - failed).arg(failed);
            appendConsoleLine(failure);
        }
    }
    // At most one of the two boxes opens, since failure is set only when nothing was refused.
    if (!refusal.isEmpty()) prompter_.showMessage(refusal);
    if (!failure.isEmpty()) prompter_.showMessage(failure);
}

void ManagerWindow::PatSendBtnClick() {
    sendToChosenNode(SelectGridFiles());
    // Logged after the send and whatever its outcome, even when no rows were selected.
    writelog(QStringLiteral("Patient Send"));
}

void ManagerWindow::UpdateBtnClick() {
    // The exchange folders that the analyses of this store write into.
    sendToChosenNode(analysisOutputFiles(exchangeFoldersOf(folders_.STOREPATH, folders_.APPFOLDERPATH)));
}

}  // namespace qv
