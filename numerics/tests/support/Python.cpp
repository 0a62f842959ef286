/*
 * Runs a Python script in a child process and turns numbers into text and back. Script and input
 * go through temporary files and the output returns through a pipe, which the parent drains before
 * it collects the exit status.
 */
#include "support/Python.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qv::test {
namespace {

std::string TempFile(const std::string& contents, const char* suffix) {
    std::string path = std::string(::testing::TempDir()) + "qvnumXXXXXX" + suffix;
    // Replaces the six X's in path itself; the suffix length tells it where they end.
    const int fd = mkstemps(path.data(), static_cast<int>(std::char_traits<char>::length(suffix)));
    if (fd < 0) throw std::runtime_error("cannot create a temporary file");
    close(fd);
    std::ofstream(path) << contents;
    return path;
}

}  // namespace

std::string RunPython(const std::string& script, const std::string& input) {
    const std::string scriptPath = TempFile(script, ".py");
    const std::string inputPath = TempFile(input, ".txt");
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(inputPath.c_str(), O_RDONLY);
        dup2(in, 0);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl("/usr/bin/python3", "python3", scriptPath.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit keeps the child from flushing output buffers copied
        // from the test process.
        _exit(127);
    }
    // The parent must drop its write end, or read would never see end of file.
    close(out[1]);
    std::string result;
    char buf[65536];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    // Waiting before the pipe is drained could hang, with the child blocked on a full pipe.
    waitpid(pid, &status, 0);
    std::remove(scriptPath.c_str());
    std::remove(inputPath.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "python failed";
    return result;
}

std::vector<double> ParseNumbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> v;
    std::string word;
    while (in >> word) v.push_back(std::strtod(word.c_str(), nullptr));
    return v;
}

std::string FormatNumbers(const std::vector<double>& values) {
    std::string s;
    char buf[40];
    for (double x : values) {
        std::snprintf(buf, sizeof buf, "%.17g\n", x);
        s += buf;
    }
    return s;
}

}  // namespace qv::test
