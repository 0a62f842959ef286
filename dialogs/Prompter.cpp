/*
 * Implements the questions with Qt's modal boxes and supplies fallbacks for prompters that lack a
 * warning or number box. The fallbacks call the virtual text and message methods, so a prompter
 * that answers those gets the others too.
 */
#include "dialogs/Prompter.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace qv {

void Prompter::showWarning(const QString& text) { showMessage(text); }

std::optional<int> Prompter::askInteger(const QString& title, const QString& label, int initial, int minimum,
                                        int maximum) {
    const std::optional<QString> text = askText(title, label, QString::number(initial));
    if (!text) return std::nullopt;
    bool ok = false;
    // For a range of 1 to 10, " 7 " gives 7, while "3.5", "12" and an empty text give nullopt, the
    // same result as cancelling.
    const int value = text->trimmed().toInt(&ok);
    if (!ok || value < minimum || value > maximum) return std::nullopt;
    return value;
}

void DialogPrompter::showMessage(const QString& text) {
    QMessageBox::information(parent_, QApplication::applicationName(), text);
}

void DialogPrompter::showWarning(const QString& text) {
    QMessageBox::warning(parent_, QStringLiteral("Warning"), text);
}

bool DialogPrompter::askYesNo(const QString& title, const QString& text) {
    // No is the default button, so pressing Enter straight away does not confirm.
    return QMessageBox::question(parent_, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<QString> DialogPrompter::askText(const QString& title, const QString& label, const QString& initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, title, label, QLineEdit::Normal, initial, &ok);
    if (!ok) return std::nullopt;
    // Accepting an empty line returns an empty string, which differs from the nullopt of
    // cancelling.
    return text;
}

int DialogPrompter::askChoice(const QString& title, const QString& text, const QStringList& buttons, int defaultButton,
                              int escapeButton) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent_);
    // Keeps the buttons in caption order, so a position here is the index the caller gets back.
    std::vector<QPushButton*> added;
    for (const QString& caption : buttons) added.push_back(box.addButton(caption, QMessageBox::ActionRole));
    // An index outside the list, such as -1, leaves that role unassigned.
    const auto valid = [&](int index) { return index >= 0 && index < static_cast<int>(added.size()); };
    if (valid(defaultButton)) box.setDefaultButton(added[static_cast<size_t>(defaultButton)]);
    // With an escape button, Escape and the window's close button both click it.
    if (valid(escapeButton)) box.setEscapeButton(added[static_cast<size_t>(escapeButton)]);
    box.exec();
    for (size_t i = 0; i < added.size(); ++i)
        if (box.clickedButton() == added[i]) return static_cast<int>(i);
    // Reached when none of the added buttons was clicked; the caller's value is returned as given,
    // even if it is no valid index.
    return escapeButton;
}

std::optional<int> DialogPrompter::askInteger(const QString& title, const QString& label, int initial, int minimum,
                                              int maximum) {
    bool ok = false;
    // The number box itself keeps the value within the limits and steps by 1, so no range check
    // follows.
    const int value = QInputDialog::getInt(parent_, title, label, initial, minimum, maximum, 1, &ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace qv
