/*
 * Starts real programs to check how command lines are split, programs are found, and children are
 * started, read, stopped and let go. Most tests fill a ProcessOptions and hand it to runProcess,
 * which waits up to a time limit and returns the outcome. Others drive a ChildProcess step by
 * step, where poll tells whether the child still runs and also delivers its relayed lines. Files
 * that children leave in a fresh folder show what reached them or that they ran to the end.
 */
#include "tools/ProcessLauncher.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/FreshFolder.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FreshFolder;
using test::readWholeFile;
using test::writeWholeFile;
namespace fs = std::filesystem;

// Debian's interpreter: the first python3 on PATH may be another one.
const std::string kPython = "/usr/bin/python3";
// Records its own argument vector, one argument per NUL-terminated entry, in argv[1].
const std::string kRecordArgs =
    "import sys; open(sys.argv[1], 'wb').write(b''.join(a.encode() + b'\\0' for a in sys.argv[2:]))";

// An entry is added only when its NUL is met, so empty arguments are kept as empty strings, which
// splitting on separators alone could lose.
std::vector<std::string> recordedArguments(const fs::path& file) {
    std::vector<std::string> args;
    std::string all = readWholeFile(file), current;
    for (char c : all) {
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return args;
}

ProcessOptions shell(const std::string& script) {
    ProcessOptions o;
    o.program = "/bin/sh";
    o.arguments = {"-c", script};
    return o;
}

// Signal 0 delivers nothing and only checks that the process exists. An ended child that has not
// been waited for still exists, so false also shows that it was reaped.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// Quotes group text without starting a new word, so a"b c"d is one word, and an empty pair gives
// an empty word. Single quotes, $ and ; are ordinary characters, and a missing closing quote takes
// the rest of the line.
TEST(SplitCommandLine, BlanksOutsideDoubleQuotesSeparateWords) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"gdcmconv -w -i in.dcm", {"gdcmconv", "-w", "-i", "in.dcm"}},
        {"  a \t b  ", {"a", "b"}},
        {"tool \"/data/Dr Smith/a b.dcm\" x", {"tool", "/data/Dr Smith/a b.dcm", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"x \"\" y", {"x", "", "y"}},
        {"'single quoted' $HOME;rm", {"'single", "quoted'", "$HOME;rm"}},
        {"\"unterminated quote", {"unterminated quote"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.words) << c.line;
}

TEST(FindProgram, AsWrittenThenAlongPath) {
    FreshFolder dir;
    writeWholeFile(dir / "tool", "#!/bin/sh\n");
    fs::permissions(dir / "tool", fs::perms::owner_all);
    writeWholeFile(dir / "plain", "data");
    fs::permissions(dir / "plain", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir / "folder");

    EXPECT_EQ(findProgram((dir / "tool").string()), (dir / "tool").string());
    EXPECT_EQ(findProgram((dir / "plain").string()), "") << "not executable";
    EXPECT_EQ(findProgram((dir / "folder").string()), "") << "a folder is no program";
    EXPECT_EQ(findProgram("no-such-program-qv"), "");
    EXPECT_EQ(findProgram(""), "");
    EXPECT_TRUE(fs::equivalent(findProgram("sh"), "/bin/sh"));
    EXPECT_EQ(findProgram("bin/sh"), "") << "a name with a folder is not searched along PATH";

    // As written: relative to our working folder, before PATH.
    auto previous = fs::current_path();
    // The working folder belongs to the whole test process, so it is restored before the result is
    // checked.
    fs::current_path(dir.path());
    std::string found = findProgram("tool");
    fs::current_path(previous);
    EXPECT_EQ(found, (dir / "tool").string());
}

// Each argument would be changed or executed if a shell saw it. A touch that did run would create
// pwned in the child's working folder, which is why that folder is set and searched afterwards.
TEST(ChildProcess, ArgumentsArriveLiterallyWithoutAShell) {
    FreshFolder dir;
    const std::vector<std::string> tricky = {
        "a b", "\"quoted\"", "'single'", "$HOME", "${PATH}", "$(touch pwned)", "`touch pwned`",
        "; touch pwned", "| cat", "*", "", "back\\slash", "line\nbreak"};
    ProcessOptions o;
    o.program = kPython;
    o.arguments = {"-c", kRecordArgs, (dir / "args").string()};
    o.arguments.insert(o.arguments.end(), tricky.begin(), tricky.end());
    o.workingFolder = dir.path().string();
    RunResult r = runProcess(o, 20s);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(recordedArguments(dir / "args"), tricky);
    EXPECT_FALSE(fs::exists(dir / "pwned"));

    // The same through one command string: only the double quotes are taken away.
    o = commandOptions(kPython + " -c \"" + kRecordArgs + "\" " + (dir / "args2").string() +
                       " \"Dr Smith\" $HOME \"$(touch pwned)\" 'x y'");
    // The assignment above replaced all options, the working folder included, so it is set again.
    o.workingFolder = dir.path().string();
    r = runProcess(o, 20s);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(recordedArguments(dir / "args2"),
              (std::vector<std::string>{"Dr Smith", "$HOME", "$(touch pwned)", "'x", "y'"}));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

// The carriage return before a line end is dropped, an empty line is kept, and text without a
// final line end still arrives as a line. Without merging, err is missing from the lines. Exit
// code 3 counts as started and ended, but not as ok.
TEST(ChildProcess, RelaysLinesExitCodeAndStandardErrorAsAsked) {
    struct Case {
        bool merge;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {true, {"one", "two", "err", "", "no line end"}},
        {false, {"one", "two", "", "no line end"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        ProcessOptions o = shell("printf 'one\\r\\ntwo\\n'; echo err >&2; printf '\\nno line end'; exit 3");
        o.output = ChildOutput::Relay;
        o.mergeStderr = c.merge;
        o.onLine = [&](const std::string& l) { lines.push_back(l); };
        RunResult r = runProcess(o, 20s);
        EXPECT_TRUE(r.started && !r.timedOut) << r.error;
        EXPECT_TRUE(r.status.exited);
        EXPECT_EQ(r.status.exitCode, 3);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(lines, c.lines) << "merge " << c.merge;
    }
}

// The numbers with their line ends make 1,288,895 bytes, far more than the 64 KiB a Linux pipe
// holds by default. The child would block for good if its output were read only after it ended.
TEST(ChildProcess, ManyLinesDoNotStallTheChild) {
    size_t count = 0;
    std::string last;
    ProcessOptions o;
    o.program = "seq";
    o.arguments = {"1", "200000"};
    o.output = ChildOutput::Relay;
    o.onLine = [&](const std::string& l) {
        ++count;
        last = l;
    };
    RunResult r = runProcess(o, 60s);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(count, 200000u);
    EXPECT_EQ(last, "200000");
}

// Children run side by side: each one's relayed output is read while the others are waited
// for, a child that cannot start or hangs fails alone, and together they take at most the limit.
TEST(ChildProcess, SideBySideChildrenShareTheTimeLimit) {
    // Each seq run writes 108,894 bytes, more than a default pipe holds, so both need their output
    // read while the sleeping child is still waited for.
    size_t first = 0, second = 0;
    std::vector<ProcessOptions> runs(4);
    runs[0].program = runs[1].program = "seq";
    runs[0].arguments = runs[1].arguments = {"1", "20000"};
    runs[0].output = runs[1].output = ChildOutput::Relay;
    runs[0].onLine = [&](const std::string&) { ++first; };
    runs[1].onLine = [&](const std::string&) { ++second; };
    runs[2].program = "/nonexistent/flirt";
    runs[3] = shell("exec sleep 30");
    const auto begin = std::chrono::steady_clock::now();
    const std::vector<RunResult> r = runProcesses(runs, 3s);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_TRUE(r[0].ok() && r[1].ok());
    EXPECT_EQ(first, 20000u);
    EXPECT_EQ(second, 20000u);
    EXPECT_FALSE(r[2].started);
    EXPECT_TRUE(r[3].timedOut);
    EXPECT_EQ(r[3].status.signal, SIGTERM);
}

// The given environment replaces the inherited one, so env prints these two entries and nothing
// else.
TEST(ChildProcess, WorkingFolderAndExactEnvironment) {
    FreshFolder dir;
    std::vector<std::string> lines;
    ProcessOptions o;
    o.program = "/usr/bin/env";
    o.environment = std::vector<std::string>{"QV_A=1", "QV_B=two words"};
    o.output = ChildOutput::Relay;
    o.onLine = [&](const std::string& l) { lines.push_back(l); };
    ASSERT_TRUE(runProcess(o, 20s).ok());
    EXPECT_EQ(lines, (std::vector<std::string>{"QV_A=1", "QV_B=two words"}));

    lines.clear();
    o = ProcessOptions{};
    o.program = "/bin/pwd";
    o.workingFolder = dir.path().string();
    o.output = ChildOutput::Relay;
    o.onLine = [&](const std::string& l) { lines.push_back(l); };
    ASSERT_TRUE(runProcess(o, 20s).ok());
    ASSERT_EQ(lines.size(), 1u);
    // The paths are compared as files, since pwd may print another spelling of the folder when
    // links are involved.
    EXPECT_TRUE(fs::equivalent(lines[0], dir.path()));
}

// The second case names a working folder that does not exist. Both ways of starting must report
// the failure, and the message has to contain the path at fault.
TEST(ChildProcess, FailuresToStartAreReported) {
    struct Case {
        ProcessOptions options;
        std::string inMessage;
    };
    ProcessOptions missing;
    missing.program = "/nonexistent/gdcmconv";
    ProcessOptions badFolder;
    badFolder.program = "/bin/true";
    badFolder.workingFolder = "/nonexistent-folder-qv";
    const Case cases[] = {{missing, "/nonexistent/gdcmconv"}, {badFolder, "/nonexistent-folder-qv"}};
    for (const auto& c : cases) {
        ChildProcess child;
        EXPECT_FALSE(child.start(c.options));
        EXPECT_NE(child.error().find(c.inMessage), std::string::npos) << child.error();
        EXPECT_FALSE(child.running());
        RunResult r = runProcess(c.options, 5s);
        EXPECT_FALSE(r.started);
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.error.empty());
    }
}

// The pump is called again and again during the wait, at least four times within the 300 ms. A
// timed-out run still counts as started, and its child has ended by the time the result is
// returned.
TEST(ChildProcess, AHangingChildIsStoppedAtTheTimeLimitWhileThePumpRuns) {
    int pumped = 0;
    auto begin = std::chrono::steady_clock::now();
    RunResult r = runProcess(shell("exec sleep 30"), 300ms, [&] { ++pumped; });
    auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(r.status.ended);
    EXPECT_EQ(r.status.signal, SIGTERM);
    EXPECT_GT(pumped, 3);
    EXPECT_LT(took, 10s);
}

// An ignored signal stays ignored across exec, so sleep disregards SIGTERM too. The ready line
// proves the trap is in place before stop is called; otherwise SIGTERM could end the shell first.
// After the 300 ms of grace only SIGKILL is left.
TEST(ChildProcess, StopKillsAChildThatIgnoresTerminate) {
    ChildProcess child;
    bool ready = false;
    ProcessOptions o = shell("trap '' TERM; echo ready; exec sleep 30");
    o.output = ChildOutput::Relay;
    o.onLine = [&](const std::string&) { ready = true; };
    ASSERT_TRUE(child.start(o));
    pid_t pid = child.pid();
    // Nothing else reads the child's output here, so polling is what sets ready, for at most about
    // 10 seconds.
    for (int i = 0; i < 1000 && !ready && child.poll(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(ready);
    child.stop(300ms);
    EXPECT_FALSE(child.running());
    EXPECT_EQ(child.status().signal, SIGKILL);
    EXPECT_FALSE(alive(pid));
}

TEST(ChildProcess, DestroyingTheOwnerStopsItsChild) {
    // Kept outside the block, because the owner is gone when the process is looked up.
    pid_t pid;
    {
        ChildProcess child;
        ASSERT_TRUE(child.start(shell("exec sleep 30")));
        pid = child.pid();
        EXPECT_TRUE(alive(pid));
    }
    EXPECT_FALSE(alive(pid));
}

// The 300,000 bytes do not fit a default pipe, so a pipe left open and unread would block head and
// done would never appear. The short sleep puts the output after the detach. The commands are
// joined by semicolons, so touch runs even if head fails.
TEST(ChildProcess, ADetachedChildRunsOnEvenWhenItsOutputWasRelayed) {
    FreshFolder dir;
    {
        ChildProcess child;
        ProcessOptions o = shell("sleep 0.3; head -c 300000 /dev/zero; touch done");
        o.workingFolder = dir.path().string();
        o.output = ChildOutput::Relay;
        ASSERT_TRUE(child.start(o));
        child.detach();
        EXPECT_FALSE(child.running());
    }
    for (int i = 0; i < 200 && !fs::exists(dir / "done"); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(fs::exists(dir / "done"));
}

// The port is left at 0, so bind lets the kernel choose a free one and getsockname reads it back.
// The socket is closed before returning so that the listener can bind that port itself.
int freePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Both listeners run the same program, each with its own folder and port, so stopping one must go
// by its process and not by its name.
TEST(ChildProcess, StoppingOurListenerLeavesAnotherStorescpRunning) {
    std::string storescp = findProgram(QV_APP_BIN_DIR "/storescp");
    if (storescp.empty()) GTEST_SKIP() << "storescp is not installed";
    FreshFolder dir;
    fs::create_directories(dir / "ours");
    fs::create_directories(dir / "other");
    auto listener = [&](const char* folder) {
        ProcessOptions o;
        o.program = storescp;
        o.arguments = {"-od", (dir / folder).string(), std::to_string(freePort())};
        return o;
    };
    ChildProcess ours, other;
    ASSERT_TRUE(ours.start(listener("ours"))) << ours.error();
    ASSERT_TRUE(other.start(listener("other"))) << other.error();
    // Leaves time for a listener that cannot start properly to exit, which the polls would then
    // show.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(ours.poll());
    ASSERT_TRUE(other.poll());

    ours.stop();
    EXPECT_FALSE(ours.running());
    EXPECT_TRUE(ours.status().ended);
    EXPECT_TRUE(other.poll());
    EXPECT_TRUE(alive(other.pid()));
    other.stop();
}

// An analysis child leads its own session and has SIGPIPE blocked, so that neither the end of
// our session nor the loss of its output reader ends it; other children keep both defaults.
TEST(ProcessLauncher, OwnSessionAndBlockedBrokenPipeOnlyWhenAsked) {
    FreshFolder dir;
    // Blocking an empty set changes nothing and returns the current mask, so the script can look
    // for SIGPIPE in it. A process leads its session when the session id equals its own id. Both
    // answers are written as 0 or 1.
    const std::string report =
        "import os, signal, sys; blocked = signal.SIGPIPE in signal.pthread_sigmask(signal.SIG_BLOCK, []); "
        "open(sys.argv[1], 'w').write('%d %d' % (os.getsid(0) == os.getpid(), blocked))";
    struct Case {
        bool detached;
        std::string expected;
    };
    for (const Case& c : {Case{false, "0 0"}, Case{true, "1 1"}}) {
        // Separate files keep the second run from passing on what the first one wrote.
        const fs::path out = dir.path() / (c.detached ? "detached" : "plain");
        ProcessOptions o;
        o.program = kPython;
        o.arguments = {"-c", report, out.string()};
        o.output = ChildOutput::Relay;
        o.ownSession = c.detached;
        o.survivesBrokenPipe = c.detached;
        const RunResult run = runProcess(o, 30s);
        ASSERT_TRUE(run.ok()) << run.error;
        EXPECT_EQ(readWholeFile(out), c.expected);
    }
}

}  // namespace
}  // namespace qv
