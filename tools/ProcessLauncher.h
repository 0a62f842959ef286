#pragma once
// Every outside program (DICOM tools, FSL, elastix, ffmpeg, our own workers) is started
// here: from an argument vector, never through a shell, so that file names, patient names
// and other outside text reach the program literally and nothing else.
//
// A child started here belongs to its ChildProcess object. Its process id stays ours until
// the object reaps it, so stop() can never signal an unrelated process that reused the id.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv {

enum class ChildOutput {
    Discard,  // standard output goes to /dev/null
    Relay,    // each line is handed to ProcessOptions::onLine while the caller waits or polls
    Inherit,  // the child writes to our own standard output (a console program's workers)
};

struct ProcessOptions {
    std::string program;                 // path, or a name looked up as written, then along PATH
    std::vector<std::string> arguments;  // without the program itself
    std::string workingFolder;           // empty: ours
    // When set, the child gets exactly these "NAME=value" entries and nothing of ours.
    std::optional<std::vector<std::string>> environment;
    ChildOutput output = ChildOutput::Discard;
    // Standard error goes where standard output goes; otherwise the child keeps ours.
    bool mergeStderr = true;
    // The child leads a session of its own: a hang-up or a signal to our process group does
    // not reach it (an analysis must outlive the program that started it).
    bool ownSession = false;
    // The child starts with SIGPIPE blocked, so that a write to its output after we are gone
    // fails instead of ending it.
    bool survivesBrokenPipe = false;
    // Called with each complete line (without its line end) on the thread that waits or polls.
    std::function<void(const std::string&)> onLine;
};

// How a child ended.
struct ExitStatus {
    bool ended = false;  // reaped
    bool exited = false; // ended through exit(); exitCode valid
    int exitCode = -1;
    int signal = 0;      // the signal that ended it, else 0
    bool ok() const { return exited && exitCode == 0; }
};

// Called regularly while waiting, so that a GUI caller can keep its window responsive.
using WaitPump = std::function<void()>;

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    // A child still running is stopped: no tool outlives its owner unless detached.
    ~ChildProcess();

    // Starts the child. False with a message in error() when the program cannot be found
    // or started; nothing is running then.
    bool start(const ProcessOptions& options);

    // True while the child runs; relays pending output and reaps the child once it ended.
    bool poll();
    // Waits until the child ends or the limit passes, relaying output and calling pump
    // between short sleeps. True when the child has ended.
    bool wait(std::chrono::milliseconds limit, const WaitPump& pump = {});
    // Stops our own child: SIGTERM, a wait of at most grace, then SIGKILL. Returns once
    // the child is reaped.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(3));
    // Leaves the child running on its own; it is reaped in the background when it ends.
    void detach();

    bool running() const { return pid_ > 0 && !status_.ended; }
    pid_t pid() const { return pid_; }
    const ExitStatus& status() const { return status_; }
    const std::string& error() const { return error_; }

private:
    void readOutput(int timeoutMs);
    void emitLines(bool flush);
    void closeOutput();
    bool reap(bool block);
    void reset();

    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string pending_;
    std::function<void(const std::string&)> onLine_;
    ExitStatus status_;
    std::string error_;
};

// The result of a run that is waited for to its end.
struct RunResult {
    bool started = false;
    bool timedOut = false;  // the child hung: it was stopped
    ExitStatus status;
    std::string error;      // why it did not start, or that it timed out
    bool ok() const { return started && !timedOut && status.ok(); }
};

// Starts the child and waits at most limit for it; a child that hangs is stopped.
RunResult runProcess(const ProcessOptions& options, std::chrono::milliseconds limit, const WaitPump& pump = {});

// Starts every child at once and waits until all have ended, together at most limit; those
// still running then are stopped. The results come in the order of the options.
std::vector<RunResult> runProcesses(const std::vector<ProcessOptions>& options, std::chrono::milliseconds limit,
                                    const WaitPump& pump = {});

// Splits one command string into words at blanks outside double quotes; the quotes are
// removed, and a quoted empty text ("") is an empty word.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

// Options for one command string: its first word is the program, the others its arguments.
ProcessOptions commandOptions(const std::string& commandLine);

// The program's path as it will be started: a name is looked up as written (relative to
// our working folder), then, when it holds no "/", along PATH. Empty when not found.
std::string findProgram(const std::string& name);

}  // namespace qv
