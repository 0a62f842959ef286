/*
 * Puts messages, questions and text input to the user through Qt's modal dialogs, each call
 * returning once its dialog is closed.
 */
#include "manager/dialogs/Prompter.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace qv {

// A prompter that overrides only showMessage receives warnings there too.
void Prompter::showWarning(const QString& text) { showMessage(text); }

void DialogPrompter::showMessage(const QString& text) {
    QMessageBox::information(parent_, QApplication::applicationName(), text);
}

void DialogPrompter::showWarning(const QString& text) {
    QMessageBox::warning(parent_, QStringLiteral("Warning"), text);
}

// No is the default button, and any result but Yes counts as false.
bool DialogPrompter::askYesNo(const QString& title, const QString& text) {
    return QMessageBox::question(parent_, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<QString> DialogPrompter::askText(const QString& title, const QString& label, const QString& initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, title, label, QLineEdit::Normal, initial, &ok);
    // The flag tells a cancel from an empty text that was accepted.
    if (!ok) return std::nullopt;
    return text;
}

}  // namespace qv
