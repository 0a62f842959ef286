#pragma once
// A prompter for benchmarks: shows nothing and answers yes, keeping any initial text,
// and takes the default button.
#include "dialogs/Prompter.h"

namespace qv::bench {

class SilentPrompter : public qv::Prompter {
public:
    void showMessage(const QString&) override {}
    bool askYesNo(const QString&, const QString&) override { return true; }
    std::optional<QString> askText(const QString&, const QString&, const QString& initial) override { return initial; }
    int askChoice(const QString&, const QString&, const QStringList&, int defaultButton, int) override {
        return defaultButton;
    }
};

}  // namespace qv::bench
