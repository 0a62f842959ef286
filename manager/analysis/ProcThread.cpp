#include "manager/analysis/ProcThread.h"

#include <QFileInfo>

namespace qv {

namespace {

const QString kRule(32, QLatin1Char('-'));

// How long one wait for the child lasts before the thread looks whether the program ends.
constexpr std::chrono::milliseconds kReleaseCheck{200};

}  // namespace

QString failureText(const QString& program, const ExitStatus& status) {
    if (status.ok()) return {};
    if (status.exited) return QStringLiteral("%1 ended with failure (exit code %2)").arg(program).arg(status.exitCode);
    if (status.signal != 0) return QStringLiteral("%1 ended with failure (signal %2)").arg(program).arg(status.signal);
    return QStringLiteral("%1 ended with failure").arg(program);
}

TProcThread::TProcThread(ProcessOptions command, QString startText, ExchangeFolders folders, QString seriesFolder,
                         ConsoleHooks hooks, QObject* gui, std::atomic<bool>& running,
                         const std::atomic<bool>& released, std::chrono::milliseconds readyLimit)
    : command_(std::move(command)),
      startText_(std::move(startText)),
      folders_(std::move(folders)),
      seriesFolder_(std::move(seriesFolder)),
      hooks_(std::move(hooks)),
      gui_(gui),
      running_(running),
      released_(released),
      readyLimit_(readyLimit) {
    setStackSize(4 * 1024 * 1024);
}

void TProcThread::onGui(const std::function<void()>& call) {
    if (released_.load()) return;
    // The window may be closing: the call then does nothing, but it still returns, so the
    // window's wait for this thread cannot hang on it.
    QMetaObject::invokeMethod(
        gui_, [this, &call] {
            if (!released_.load()) call();
        },
        Qt::BlockingQueuedConnection);
}

void TProcThread::ShowStatus(const QString& text) {
    onGui([this, &text] { hooks_.show(text); });
}

void TProcThread::run() {
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false); }
    } done{running_};

    // The entry carries the console of the run before this one.
    onGui([this] { hooks_.writelog(startText_); });
    onGui([this] {
        hooks_.clear();
        for (const QString& line : {startText_, QString(), QStringLiteral("Process Running, Please Wait..."), kRule})
            hooks_.show(line);
    });

    EmptydcmshareDir(folders_);
    for (const QString& file : CopyFileToDcmIn(folders_, seriesFolder_))
        ShowStatus(QStringLiteral("Unable to copy ") + file);

    const QString program = QFileInfo(QString::fromStdString(command_.program)).fileName();
    // Repeated progress lines are shown once.
    QString lastShown = kRule;
    ProcessOptions options = command_;
    options.output = ChildOutput::Relay;
    options.mergeStderr = true;
    // Nothing stops an analysis: not the end of this program, nor the loss of its output.
    options.ownSession = true;
    options.survivesBrokenPipe = true;
    options.onLine = [this, &lastShown](const std::string& bytes) {
        const QString line = QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
        if (line == lastShown) return;
        lastShown = line;
        ShowStatus(line);
    };

    ChildProcess child;
    if (!child.start(options)) {
        const QString message = QStringLiteral("Unable to start %1: %2").arg(program, QString::fromStdString(child.error()));
        ShowStatus(message);
        onGui([this, &message] { hooks_.writelog(message); });
        return;
    }
    while (!child.wait(kReleaseCheck)) {
        if (released_.load()) {
            // The program ends; the analysis goes on without us, and its results stay where
            // it writes them.
            child.detach();
            return;
        }
    }
    if (const QString failed = failureText(program, child.status()); !failed.isEmpty()) {
        ShowStatus(failed);
        onGui([this, &failed] { hooks_.writelog(failed); });
    }
    if (released_.load()) return;

    for (const QString& line : convertpdf2dcm(folders_)) ShowStatus(line);
    onGui([this] { hooks_.busy(true); });
    const ImportResult imported = batchimportdcm(folders_, readyLimit_, &released_);
    onGui([this] { hooks_.busy(false); });
    for (const QString& line : imported.messages) ShowStatus(line);
}

}  // namespace qv
