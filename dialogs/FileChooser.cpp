/*
 * Wraps Qt's file dialogs and turns their empty results into nullopt, so callers test for
 * cancelling in one way. Opening uses the static helpers, while saving builds a dialog object to
 * set its suffix and filter.
 */
#include "dialogs/FileChooser.h"

#include <QFileDialog>

namespace qv {

std::optional<QStringList> DialogFileChooser::chooseFiles(const QString& title, const QString& folder) {
    const QStringList files = QFileDialog::getOpenFileNames(parent_, title, folder);
    if (files.isEmpty()) return std::nullopt;
    return files;
}

std::optional<QString> DialogFileChooser::chooseFolder(const QString& title, const QString& folder) {
    const QString chosen = QFileDialog::getExistingDirectory(parent_, title, folder);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

std::optional<QString> DialogFileChooser::chooseSaveFile(const QString& title, const QString& folder,
                                                         const QString& filters, const QString& selectedFilter,
                                                         const QString& defaultSuffix) {
    QFileDialog dialog(parent_, title, folder, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, which a new file needs.
    dialog.setFileMode(QFileDialog::AnyFile);
    // With suffix "png", the typed name "scan" comes back as "scan.png".
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectNameFilter(selectedFilter);
    // The replacement question is the dialog's own (the option is on by default).
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // Saving yields one name, so the first entry is the whole answer.
    return dialog.selectedFiles().first();
}

}  // namespace qv
