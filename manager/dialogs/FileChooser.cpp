/*
 * Runs Qt's file dialogs and turns the empty result they give on cancel into nullopt, so a
 * returned value holds at least one file or a non-empty path.
 */
#include "manager/dialogs/FileChooser.h"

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

}  // namespace qv
