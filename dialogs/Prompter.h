#pragma once
// Every message box and input box of the desktop program goes through this interface, so
// that tests can answer the questions and read the texts.
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace qv {

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void showMessage(const QString& text) = 0;
    // A box titled "Warning" with the warning icon; prompters without one show the message.
    virtual void showWarning(const QString& text);
    // A yes/no question box; true for yes.
    virtual bool askYesNo(const QString& title, const QString& text) = 0;
    // A line of text; nullopt when cancelled.
    virtual std::optional<QString> askText(const QString& title, const QString& label, const QString& initial) = 0;
    // A question with the given buttons, left to right; returns the index of the button chosen.
    // Enter chooses defaultButton; Escape and closing the box choose escapeButton.
    virtual int askChoice(const QString& title, const QString& text, const QStringList& buttons, int defaultButton,
                          int escapeButton) = 0;
    // A whole number from minimum to maximum; nullopt when cancelled. Prompters without a number
    // box of their own ask for the text and take only a whole number in that range.
    virtual std::optional<int> askInteger(const QString& title, const QString& label, int initial, int minimum,
                                          int maximum);
};

// The real boxes, modal over the given window.
class DialogPrompter : public Prompter {
public:
    explicit DialogPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    void showMessage(const QString& text) override;
    void showWarning(const QString& text) override;
    bool askYesNo(const QString& title, const QString& text) override;
    std::optional<QString> askText(const QString& title, const QString& label, const QString& initial) override;
    int askChoice(const QString& title, const QString& text, const QStringList& buttons, int defaultButton,
                  int escapeButton) override;
    std::optional<int> askInteger(const QString& title, const QString& label, int initial, int minimum,
                                  int maximum) override;

private:
    QWidget* parent_;
};

}  // namespace qv
