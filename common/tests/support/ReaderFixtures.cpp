/*
 * Runs outside programs, manages scratch folders and turns a header into a map of named fields.
 * For a header, the reader's result is printed through the same function the dump tool uses and
 * parsed back, so a field read in this process can be compared with one taken from the tool's
 * captured output.
 */
#include "support/ReaderFixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/DicomDataDump.h"

extern char** environ;

namespace qv::readertest {

// An empty argv or a failed pipe returns the default result, status -1 with no output.
ProgramRun runProgram(const std::vector<std::string>& argv) {
    ProgramRun run;
    int fds[2];
    if (argv.empty() || ::pipe(fds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // The pointers borrow the caller's strings, which outlive the spawn call, so nothing is
    // copied.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The spawn call finds the end of the argument list by this null pointer.
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent's copy of the write end must be closed before reading, or read() would never
    // report end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc == 0) {
        char buf[65536];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) run.output.append(buf, static_cast<std::size_t>(n));
        // The pipe is drained before waiting, because a child that fills it would block and never
        // exit.
        int status = 0;
        ::waitpid(pid, &status, 0);
        // An exit code of 3 gives 3, while a child ended by a signal gives -1.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(fds[0]);
    return run;
}

ScratchFolder::ScratchFolder(const std::string& tag, const std::string& parent) {
    std::error_code ec;
    const std::filesystem::path root = (!parent.empty() && std::filesystem::is_directory(parent, ec))
                                           ? std::filesystem::path(parent)
                                           : std::filesystem::temp_directory_path();
    // mkdtemp needs the six trailing X characters and replaces them in place, so the pattern then
    // holds the real folder name.
    std::string pattern = (root / (tag + "_XXXXXX")).string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // An empty path means no folder was created, so there is nothing to remove.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

Fields parseFields(const std::string& text) {
    Fields fields;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first equals sign splits, so "A=b=c" gives name A and value "b=c"; lines
        // without one are skipped.
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = line.substr(0, eq), value = line.substr(eq + 1);
        // Two lines MESSAGE=a and MESSAGE=b become "a|b"; for other repeated names the last value
        // wins.
        if (name == "MESSAGE" && fields.count(name)) {
            fields[name] += "|" + value;
        } else {
            fields[name] = value;
        }
    }
    return fields;
}

Fields readFields(const std::string& path, DicomReaderVariant variant) {
    DICOMdata d;
    const DicomReadResult r = readDicomHeader(path, d, {.variant = variant, .showMessages = false});
    bool hdr = false, img = false;
    flagsOfStatus(r.status, hdr, img);
    std::ostringstream out;
    // An I/O error passes an empty reason, which prints no FAILURE line, just as the tool does.
    printReadOutcome(out, d, hdr, img, r.messages, r.status == ReadStatus::IoError ? "" : r.message);
    return parseFields(out.str());
}

std::vector<uint8_t> readBytes(const std::string& path) {
    // A file that cannot be opened yields an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qv::readertest
