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
    // A name to save a file under; nullopt when cancelled. `filters` in the dialog's form
    // ("PNG (*.png);;JPEG (*.jpg)"), `selectedFilter` one of them; the dialog adds
    // `defaultSuffix` to a name without one and asks before it lets a file be replaced.
    // Choosers of tests that save nothing need not answer it.
    virtual std::optional<QString> chooseSaveFile(const QString& /*title*/, const QString& /*folder*/,
                                                  const QString& /*filters*/, const QString& /*selectedFilter*/,
                                                  const QString& /*defaultSuffix*/) {
        return std::nullopt;
    }
};

// The real dialogs, modal over the given window.
class DialogFileChooser : public FileChooser {
public:
    explicit DialogFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<QStringList> chooseFiles(const QString& title, const QString& folder) override;
    std::optional<QString> chooseFolder(const QString& title, const QString& folder) override;
    std::optional<QString> chooseSaveFile(const QString& title, const QString& folder, const QString& filters,
                                          const QString& selectedFilter, const QString& defaultSuffix) override;

private:
    QWidget* parent_;
};

}  // namespace qv
