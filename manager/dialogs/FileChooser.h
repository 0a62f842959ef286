#pragma once
// The file dialogs of the import and the export go through this interface, so that tests
// can choose files and folders without a dialog.
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace qv {

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Several existing files; nullopt when cancelled.
    virtual std::optional<QStringList> chooseFiles(const QString& title, const QString& folder) = 0;
    // One folder; nullopt when cancelled.
    virtual std::optional<QString> chooseFolder(const QString& title, const QString& folder) = 0;
};

// The real dialogs, modal over the given window.
class DialogFileChooser : public FileChooser {
public:
    explicit DialogFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<QStringList> chooseFiles(const QString& title, const QString& folder) override;
    std::optional<QString> chooseFolder(const QString& title, const QString& folder) override;

private:
    QWidget* parent_;
};

}  // namespace qv
