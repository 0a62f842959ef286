#pragma once
// TProcThread: the one background thread that runs an analysis program. It prepares the
// dcmshare exchange, runs the program (never through a shell), relays its output to the
// process console, and when the program has ended converts the report and stages the
// results. It touches the window only through calls that run on the GUI thread.
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>

#include "manager/analysis/AnalysisExchange.h"
#include "tools/ProcessLauncher.h"

namespace qv {

// What the thread does to the main window; each runs on the GUI thread.
struct ConsoleHooks {
    std::function<void()> clear;                  // empties the process console
    std::function<void(const QString&)> show;     // appends one line (ShowStatus)
    std::function<void(const QString&)> writelog; // one audit entry, which copies the console
    std::function<void(bool)> busy;               // busy cursor on / off
};

class TProcThread : public QThread {
    Q_OBJECT
public:
    // `gui` lives on the GUI thread and carries the hook calls there. `running` is cleared when
    // the thread is done; `released` tells it that the program is ending.
    TProcThread(ProcessOptions command, QString startText, ExchangeFolders folders, QString seriesFolder,
                ConsoleHooks hooks, QObject* gui, std::atomic<bool>& running, const std::atomic<bool>& released,
                std::chrono::milliseconds readyLimit);

protected:
    void run() override;  // Execute

private:
    void onGui(const std::function<void()>& call);
    void ShowStatus(const QString& text);

    ProcessOptions command_;
    QString startText_;
    ExchangeFolders folders_;
    QString seriesFolder_;
    ConsoleHooks hooks_;
    QObject* gui_;
    std::atomic<bool>& running_;
    const std::atomic<bool>& released_;
    std::chrono::milliseconds readyLimit_;
};

// The console line that reports how a program that failed ended; empty when it succeeded.
QString failureText(const QString& program, const ExitStatus& status);

}  // namespace qv
