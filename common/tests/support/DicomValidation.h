#pragma once
// The DICOM tools the tests of every writer of DICOM files check their files with: the
// independent validator dciodvfy (dicom3tools) and DCMTK's dcmdump. Header only, so that the
// tests of every folder share it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace qv::test {

// What a program (looked up along PATH) writes on its standard output and error; empty when
// it could not run.
inline std::string programOutput(std::vector<std::string> argv) {
    char outName[] = "/tmp/qv-tool-XXXXXX";
    const int fd = ::mkstemp(outName);
    if (fd < 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_adddup2(&actions, fd, 2);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    const bool started = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (started) ::waitpid(pid, &status, 0);
    ::close(fd);
    std::ifstream in(outName);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ::unlink(outName);
    return started && WIFEXITED(status) ? text : std::string();
}

// dciodvfy's error lines for `file`, but the one it gives every image: it cannot evaluate the
// condition of Laterality (Type 2C), so it calls it missing. "dciodvfy did not run" when the
// validator could not be started.
inline std::vector<std::string> iodErrors(const std::string& file) {
    const std::string text = programOutput({"dciodvfy", file});
    if (text.empty()) return {"dciodvfy did not run"};
    std::vector<std::string> errors;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Error", 0) != 0) continue;
        if (line.find("Type 2C Conditional Element=<Laterality>") != std::string::npos) continue;
        errors.push_back(line);
    }
    return errors;
}

// dcmdump's listing of a file, UIDs as numbers.
inline std::string dcmdumpOf(const std::string& file) { return programOutput({"dcmdump", "-Un", file}); }

}  // namespace qv::test
