#include "common/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qv {

namespace {

bool statOf(const std::string& name, struct stat& st) { return !name.empty() && ::stat(name.c_str(), &st) == 0; }

bool writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Copies source into a new temporary file beside target; returns its name, or empty on failure
// (nothing left behind then).
std::string copyBeside(const std::string& source, const std::string& target) {
    struct stat st;
    if (!statOf(source, st) || S_ISDIR(st.st_mode) || st.st_size <= 0) return {};
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return {};
    std::string temp = target + ".part.XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return {};
    }
    bool ok = ::fchmod(out, st.st_mode & 0777) == 0;
    std::vector<char> buf(1 << 16);
    while (ok) {
        const ssize_t r = ::read(in, buf.data(), buf.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) ok = false;
        if (r <= 0) break;
        ok = writeAll(out, buf.data(), static_cast<std::size_t>(r));
    }
    ok = ok && ::fsync(out) == 0;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    if (!ok) {
        ::unlink(temp.c_str());
        return {};
    }
    return temp;
}

}  // namespace

bool DIREXISTS(const std::string& folder) {
    struct stat st;
    return statOf(folder, st) && S_ISDIR(st.st_mode);
}

bool FILEEXISTSEX(const std::string& name) {
    struct stat st;
    return statOf(name, st) && !S_ISDIR(st.st_mode);
}

int64_t FSIZE(const std::string& name) {
    struct stat st;
    if (!statOf(name, st) || S_ISDIR(st.st_mode)) return 0;
    return static_cast<int64_t>(st.st_size);
}

bool COPYFILEEXOVERWRITE(const std::string& source, const std::string& target) {
    const std::string temp = copyBeside(source, target);
    if (temp.empty()) return false;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool COPYFILEEX(const std::string& source, const std::string& target) {
    if (FILEEXISTSEX(target)) return false;
    const std::string temp = copyBeside(source, target);
    if (temp.empty()) return false;
    // link() refuses an existing target, so a target that appeared meanwhile survives.
    const bool ok = ::link(temp.c_str(), target.c_str()) == 0;
    ::unlink(temp.c_str());
    return ok;
}

int64_t DISKFREEEX(const std::string&) { return 2147483647; }
int64_t FREERAM() { return 2147483647; }

}  // namespace qv
