#pragma once
// A modal note shown, with the busy cursor, while a long step runs on the GUI thread. The
// step's waiting loop calls pump(), which keeps the windows painted and the timers running;
// the note has no button and ignores Escape and closing, and its modality keeps every other
// window from taking input, so nothing can start a second step in the meantime.
#include <QDialog>

#include "dialogs/BusyCursor.h"

namespace qv {

class BusyDialog : public QDialog {
public:
    BusyDialog(QWidget* parent, const QString& text);

    // Handles the pending events once.
    static void pump();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

private:
    BusyCursor busy_;
};

}  // namespace qv
