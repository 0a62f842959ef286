/*
 * Shows the note and processes events once, so it can be painted before the caller's long step
 * blocks the thread.
 */
#include "dialogs/BusyDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace qv {

BusyDialog::BusyDialog(QWidget* parent, const QString& text) : QDialog(parent) {
    setObjectName(QStringLiteral("BusyDialog"));
    setWindowTitle(QCoreApplication::applicationName());
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("BusyDialogText"));
    layout->addWidget(label);
    show();
    pump();
}

void BusyDialog::pump() { QCoreApplication::processEvents(); }

// Ignoring the event refuses the close request; the note goes away when its owner destroys it.
void BusyDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace qv
