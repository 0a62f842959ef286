/*
 * Checks the console versions of the message and input dialogs by what they print and return.
 * captureStdout swaps the process's standard output for a pipe while a function runs, and the
 * tests compare the text that came through. One test lets four threads print at once; another
 * feeds GETINT through a replaced std::cin buffer. Both streams belong to the whole process, so
 * they must be restored before the next test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ConsoleDialogs.h"

namespace qv {
namespace {

// Runs fn with standard output redirected into a pipe and returns what it wrote.
template <typename Fn>
std::string captureStdout(Fn fn) {
    // Text still buffered from earlier output would otherwise be flushed into the pipe and counted
    // as fn's.
    std::fflush(stdout);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    int saved = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    // Standard output is now the only write end, which lets the reader see the end of the data
    // once it is restored.
    close(fds[1]);
    std::string out;
    // A pipe holds a limited amount, so fn would block on a long output if nobody drained it
    // meanwhile.
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    });
    fn();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);  // closes the pipe's last write end
    close(saved);
    reader.join();
    close(fds[0]);
    return out;
}

TEST(ConsoleDialogs, FourThreadsWriteOnlyWholeLines) {
    const int perThread = 2000;
    std::string out = captureStdout([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t] {
                // Long lines (beyond one pipe buffer) would interleave without the lock.
                std::string payload(5000 + t, static_cast<char>('a' + t));
                for (int i = 0; i < perThread; ++i) SHOWMESSAGE(std::to_string(t) + ":" + payload);
            });
        }
        for (auto& th : threads) th.join();
    });
    std::istringstream in(out);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ASSERT_GE(line.size(), 2u);
        // Thread t writes its digit, a colon and 5000 + t copies of its own letter, so both a
        // mixed line and a shortened one fail the comparison.
        int t = line[0] - '0';
        ASSERT_TRUE(t >= 0 && t < 4);
        ASSERT_EQ(line, std::to_string(t) + ":" + std::string(5000 + t, static_cast<char>('a' + t)));
        ++count;
    }
    EXPECT_EQ(count, 4 * perThread);
}

TEST(ConsoleDialogs, MessageFormsAndDialogFallback) {
    std::string out = captureStdout([] {
        SHOWMESSAGE("a\rb");
        VX(1, 2.5, 0, -3);
        MSGFX(0.1, 1e20, -0.5, 7);
        EXPECT_EQ(MSGDLG("x", mtError, 1u << mbCancel, 0), 0);
        EXPECT_TRUE(OKMSG("y"));
        FX(1.5);
        FX(1, 2, 3);
    });
    EXPECT_EQ(out,
              "a\rb\n1:2.5:0:-3\n0.1x1e+20x-0.5x7\n"
              "WARNING: dialogs not being used. Unabled to process this x\n"
              "WARNING: dialogs not being used. Unabled to process this y\n"
              "1.5\n1x2x3\n");
}

TEST(ConsoleDialogs, GetIntParsesClampsAndFallsBack) {
    struct Case { const char* input; int lmin, ldef, lmax, expected; };
    // Numbers outside the range are clamped, and text that is not wholly a number gives the
    // default. With lmin 10 above lmax 5, an input of 7 gives 5.
    const Case cases[] = {
        {"5\n", 1, 3, 10, 5},   {"0\n", 1, 3, 10, 1},   {"99\n", 1, 3, 10, 10},
        {"12abc\n", 1, 3, 10, 3}, {"\n", 1, 3, 10, 3},  {"", 1, 3, 10, 3},
        {"7\n", 10, 7, 5, 5},   {"-4\n", -10, 0, 10, -4},
    };
    for (const Case& c : cases) {
        std::istringstream input(c.input);
        auto* old = std::cin.rdbuf(input.rdbuf());
        int got = 0;
        captureStdout([&] { got = GETINT("n", c.lmin, c.ldef, c.lmax); });
        // input dies at the end of this pass, so std::cin must not keep pointing at its buffer.
        std::cin.rdbuf(old);
        EXPECT_EQ(got, c.expected) << c.input;
    }
}

}  // namespace
}  // namespace qv
