/*
 * Finds a program, spawns it with posix_spawn and follows it until it is reaped or detached.
 * start() fills pid_ and, for relayed output, outFd_; wait() then loops over poll(), which drains
 * the pipe through readOutput() and emitLines() before reap() asks for the exit status. pid_ and
 * status_.ended together decide whether a child is running, and the destructor, reset() and move
 * assignment use that to stop a child before its state is dropped. runProcess() and runProcesses()
 * build on this with a time limit.
 */
#include "tools/ProcessLauncher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

extern char** environ;

namespace qv {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Short enough for a responsive window and a prompt reap, long enough to cost nothing.
constexpr int kTickMs = 20;

// Directories can pass the X_OK test too, hence the check for a regular file.
bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The child may change its folder before the program is executed, so a relative path would then be
// resolved from the wrong place. If no absolute path can be formed, the path is returned as given.
std::string absolutePath(const std::string& path) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.string();
}

// Owns the spawn attribute objects so that every exit path releases them.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

std::string findProgram(const std::string& name) {
    if (name.empty()) return {};
    if (isExecutableFile(name)) return absolutePath(name);
    // A name with a slash is a path, so PATH is not consulted for it.
    if (name.find('/') != std::string::npos) return {};
    const char* env = std::getenv("PATH");
    std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    // The test is <= so that an empty last entry is still tried: for "/usr/bin:" the second round
    // has begin = 9 = size and looks in ".", the meaning an empty PATH entry has.
    while (begin <= path.size()) {
        size_t end = path.find(':', begin);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(begin, end - begin);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (isExecutableFile(candidate)) return absolutePath(candidate);
        begin = end + 1;
    }
    return {};
}

// inWord is kept apart from the text so that "" still yields a word. Quotes may open or close
// inside a word: a "b c"d "" gives the three words a, b cd and an empty one. A quote left open
// runs to the end of the text.
std::vector<std::string> splitCommandLine(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string has unspecified content, so it is cleared before the next word
            // is collected.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

ProcessOptions commandOptions(const std::string& commandLine) {
    ProcessOptions options;
    auto words = splitCommandLine(commandLine);
    // A blank command line leaves the program empty, which start() reports as not found.
    if (!words.empty()) {
        options.program = words.front();
        options.arguments.assign(words.begin() + 1, words.end());
    }
    return options;
}

// The default member values mean no child and no pipe, so the assignment finds nothing to stop
// here.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

// Our own child is stopped and its last output delivered before its fields are overwritten.
// Resetting pid_ and outFd_ in other hands over ownership: its destructor neither stops the child
// nor closes the pipe.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (running()) stop();
        closeOutput();
        pid_ = std::exchange(other.pid_, -1);
        outFd_ = std::exchange(other.outFd_, -1);
        pending_ = std::move(other.pending_);
        onLine_ = std::move(other.onLine_);
        status_ = std::exchange(other.status_, ExitStatus{});
        error_ = std::move(other.error_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (running()) stop();
    closeOutput();
}

void ChildProcess::reset() {
    if (running()) stop();
    // This must precede the clearing of onLine_, so that an unfinished last line still reaches the
    // old callback.
    closeOutput();
    pid_ = -1;
    pending_.clear();
    onLine_ = nullptr;
    status_ = ExitStatus{};
    error_.clear();
}

// Starting again on the same object first stops a child that is still running. pid_ is set only
// after a successful spawn, so after a failure running() is false.
bool ChildProcess::start(const ProcessOptions& options) {
    reset();
    std::string path = findProgram(options.program);
    if (path.empty()) {
        error_ = "Program not found: " + options.program;
        return false;
    }

    if (!options.workingFolder.empty() && !std::filesystem::is_directory(options.workingFolder)) {
        error_ = "Working folder not found: " + options.workingFolder;
        return false;
    }

    // argv[0] is the program as the caller wrote it, while the resolved path is passed separately
    // to posix_spawn. The pointers refer to strings in options, which outlive the call, and the
    // list must end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const auto& a : options.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<char*> envp;
    // An environment that is set but empty gives the child no variables at all; one that is not
    // set passes on ours.
    if (options.environment) {
        for (const auto& e : *options.environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }

    // The child carries out the file actions in the order they are added here, so each may rely on
    // those before it.
    SpawnSetup setup;
    // The child must not wait for input on our terminal.
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    int pipeFds[2] = {-1, -1};
    switch (options.output) {
        case ChildOutput::Relay:
            // O_CLOEXEC keeps the pipe out of other programs started meanwhile; the copy that dup2
            // makes as descriptor 1 does not carry the flag.
            if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
                error_ = std::string("Cannot create a pipe: ") + std::strerror(errno);
                return false;
            }
            posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], 1);
            break;
        case ChildOutput::Discard:
            posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
            break;
        case ChildOutput::Inherit:
            break;
    }
    // This must follow the switch: descriptor 2 becomes a copy of whatever descriptor 1 is by
    // then.
    if (options.mergeStderr) posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingFolder.c_str());
    // Descriptors we hold (database, sockets, other children's pipes) are not the child's business.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    // Signals we ignore or block (a GUI ignores SIGPIPE) must not stay ignored in the tool.
    sigset_t mask, all;
    sigemptyset(&mask);
    if (options.survivesBrokenPipe) sigaddset(&mask, SIGPIPE);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attr, &mask);
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownSession) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&setup.attr, flags);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(),
                         options.environment ? envp.data() : environ);
    // Our copy of the write end must go, or the pipe would never report its end after the child
    // has closed its own.
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    // posix_spawn returns the error number itself, so errno is not used here.
    if (rc != 0) {
        if (pipeFds[0] >= 0) ::close(pipeFds[0]);
        error_ = "Cannot start " + options.program + ": " + std::strerror(rc);
        return false;
    }
    pid_ = pid;
    outFd_ = pipeFds[0];
    // readOutput() reads until nothing is left, which would block without this flag. The write end
    // is a separate open file, so the child's writes are not affected.
    if (outFd_ >= 0) ::fcntl(outFd_, F_SETFL, ::fcntl(outFd_, F_GETFL) | O_NONBLOCK);
    onLine_ = options.onLine;
    return true;
}

// Hands over the complete lines and keeps the rest for the next read: "a\r\nbc" delivers "a" and
// leaves "bc", which is delivered as it stands once flush is set.
void ChildProcess::emitLines(bool flush) {
    size_t begin = 0;
    for (size_t nl; (nl = pending_.find('\n', begin)) != std::string::npos; begin = nl + 1) {
        size_t end = nl;
        if (end > begin && pending_[end - 1] == '\r') --end;
        if (onLine_) onLine_(pending_.substr(begin, end - begin));
    }
    pending_.erase(0, begin);
    if (flush && !pending_.empty()) {
        if (onLine_) onLine_(pending_);
        pending_.clear();
    }
}

void ChildProcess::readOutput(int timeoutMs) {
    if (outFd_ < 0) {
        // Without a pipe the timeout is slept through, so that wait() does not spin.
        if (timeoutMs > 0) std::this_thread::sleep_for(milliseconds(timeoutMs));
        return;
    }
    pollfd pfd{outFd_, POLLIN, 0};
    // A timeout and an interrupted poll both end the call with nothing read; the callers simply
    // ask again.
    if (::poll(&pfd, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(outFd_, buffer, sizeof buffer);
        if (n > 0) {
            pending_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {  // every writer closed its end
            emitLines(true);
            ::close(outFd_);
            outFd_ = -1;
            return;
        }
        break;  // EAGAIN: nothing more for now
    }
    emitLines(false);
}

// Can be called repeatedly: the descriptor is closed once, and after the flush nothing is pending.
void ChildProcess::closeOutput() {
    if (outFd_ >= 0) {
        ::close(outFd_);
        outFd_ = -1;
    }
    emitLines(true);
}

bool ChildProcess::reap(bool block) {
    // Without a child, waitpid(-1) would reap any child of ours; after a reap the id may already
    // belong to another process.
    if (pid_ <= 0 || status_.ended) return status_.ended;
    int st = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &st, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG, 0 means that the child is still running.
    if (r == 0) return false;
    // If waitpid fails, the child counts as ended with neither exit code nor signal, so ok() is
    // false and no loop waits for it forever. running() is already false while the last lines are
    // relayed below.
    status_.ended = true;
    if (r == pid_) {
        if (WIFEXITED(st)) {
            status_.exited = true;
            status_.exitCode = WEXITSTATUS(st);
        } else if (WIFSIGNALED(st)) {
            status_.signal = WTERMSIG(st);
        }
    }
    // What the child wrote before it ended is in the pipe now; a descendant that still
    // holds the pipe open must not keep us waiting.
    readOutput(0);
    closeOutput();
    return true;
}

bool ChildProcess::poll() {
    if (!running()) return false;
    readOutput(0);
    reap(false);
    return running();
}

// The child is polled before the clock is checked, so even a limit of 0 notices one that has
// ended. Each round waits at most 20 ms, or less near the deadline (7 ms if 7 are left), and
// relayed output cuts the wait short. Without a child the answer is true.
bool ChildProcess::wait(std::chrono::milliseconds limit, const WaitPump& pump) {
    if (pid_ <= 0) return true;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (!poll()) return true;
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        if (pump) pump();
        readOutput(static_cast<int>(std::min<long long>(left, kTickMs)));
    }
}

// The signals go to the child itself, not to processes it has started. Output is still relayed
// during the grace period.
void ChildProcess::stop(std::chrono::milliseconds grace) {
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    if (wait(grace)) return;
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait may block without a limit.
    reap(true);
}

void ChildProcess::detach() {
    if (!running()) {
        closeOutput();
        return;
    }
    // With pid_ back at -1 the destructor no longer stops the child. The thread gets copies of
    // both numbers and never touches this object, which may be gone before the child ends.
    pid_t pid = std::exchange(pid_, -1);
    int fd = std::exchange(outFd_, -1);
    pending_.clear();
    onLine_ = nullptr;
    // The child may still write to its relay pipe: keep reading (and dropping) so that it
    // does not block or die of SIGPIPE, then reap it.
    std::thread([pid, fd] {
        // The descriptor is made blocking again, so the loop sleeps in read() instead of leaving
        // at the first EAGAIN.
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            char buffer[4096];
            while (true) {
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0 || (n < 0 && errno == EINTR)) continue;
                break;
            }
            ::close(fd);
        }
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

namespace {

// stop() comes first, so the status the caller reads afterwards is final. The limit is printed
// without trailing zeros: 1500 ms reads "1.5 s".
void stopHungChild(ChildProcess& child, RunResult& result, const std::string& program, milliseconds limit) {
    child.stop();
    result.timedOut = true;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", std::chrono::duration<double>(limit).count());
    result.error = program + " did not end within " + seconds + " s and was stopped";
}

}  // namespace

RunResult runProcess(const ProcessOptions& options, std::chrono::milliseconds limit, const WaitPump& pump) {
    RunResult result;
    ChildProcess child;
    if (!child.start(options)) {
        result.error = child.error();
        return result;
    }
    result.started = true;
    if (!child.wait(limit, pump)) stopHungChild(child, result, options.program, limit);
    result.status = child.status();
    return result;
}

std::vector<RunResult> runProcesses(const std::vector<ProcessOptions>& options, std::chrono::milliseconds limit,
                                    const WaitPump& pump) {
    std::vector<RunResult> results(options.size());
    std::vector<ChildProcess> children(options.size());
    for (size_t i = 0; i < options.size(); ++i) {
        results[i].started = children[i].start(options[i]);
        if (!results[i].started) results[i].error = children[i].error();
    }
    // Every child is polled in turn, so that none stalls on output that is relayed.
    const auto deadline = Clock::now() + limit;
    for (;;) {
        bool running = false;
        // poll() stands on the left of || so that it is called for each child, even once one is
        // known to run.
        for (ChildProcess& child : children) running = child.poll() || running;
        if (!running || Clock::now() >= deadline) break;
        if (pump) pump();
        std::this_thread::sleep_for(milliseconds(kTickMs));
    }
    for (size_t i = 0; i < options.size(); ++i) {
        if (children[i].running()) stopHungChild(children[i], results[i], options[i].program, limit);
        // A child that never started keeps the default status, which is not ok.
        results[i].status = children[i].status();
    }
    return results;
}

}  // namespace qv
