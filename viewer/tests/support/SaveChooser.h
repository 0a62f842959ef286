#pragma once
// A file chooser whose save dialog answers with a set name (nullopt: cancelled); it chooses no
// files or folders.
#include "dialogs/FileChooser.h"

namespace qv::test {

class SaveChooser : public FileChooser {
public:
    std::optional<QStringList> chooseFiles(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> chooseSaveFile(const QString&, const QString&, const QString&, const QString&,
                                          const QString&) override {
        return answer;
    }
    std::optional<QString> answer;
};

}  // namespace qv::test
