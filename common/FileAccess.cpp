/*
 * Answers questions about files through stat() and copies them so that a half-written target is
 * never seen under its final name. Both copies first write a temporary file beside the target,
 * then name it in one step: rename() where replacing is allowed, link() where it is not.
 */
#include "common/FileAccess.h"

#include "common/AtomicFileWrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace qv {

namespace {

// `st` is filled only when this returns true, so callers test the result first.
bool statOf(const std::string& name, struct stat& st) { return !name.empty() && ::stat(name.c_str(), &st) == 0; }

}  // namespace

bool DIREXISTS(const std::string& folder) {
    struct stat st;
    return statOf(folder, st) && S_ISDIR(st.st_mode);
}

std::string userDesktopFolder() {
    const char* home = std::getenv("HOME");
    const std::string base = std::string(home ? home : "") + "/";
    return DIREXISTS(base + "Desktop") ? base + "Desktop/" : base;
}

void ENSUREDIREXISTS(std::string& LFILENAME) {
    const size_t slash = LFILENAME.rfind('/');
    // A bare name has an empty folder part, which never counts as existing, so "scan.nii" also
    // moves to the desktop folder.
    const std::string folder = slash == std::string::npos ? std::string() : LFILENAME.substr(0, slash + 1);
    if (DIREXISTS(folder)) return;
    LFILENAME = userDesktopFolder() + LFILENAME.substr(folder.size());
}

bool FILEEXISTSEX(const std::string& name) {
    struct stat st;
    return statOf(name, st) && !S_ISDIR(st.st_mode);
}

int64_t FSIZE(const std::string& name) {
    struct stat st;
    // So 0 can mean missing, a folder or an empty file.
    if (!statOf(name, st) || S_ISDIR(st.st_mode)) return 0;
    return static_cast<int64_t>(st.st_size);
}

bool COPYFILEEXOVERWRITE(const std::string& source, const std::string& target) {
    if (FSIZE(source) <= 0) return false;
    const std::filesystem::path temp = copyToHiddenBeside(source, target);
    if (temp.empty()) return false;
    // rename() works only within one file system, which is why the copy was made beside the
    // target.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool COPYFILEEX(const std::string& source, const std::string& target) {
    // This test merely spares a useless copy; link() below decides.
    if (FILEEXISTSEX(target) || FSIZE(source) <= 0) return false;
    const std::filesystem::path temp = copyToHiddenBeside(source, target);
    if (temp.empty()) return false;
    // link() refuses an existing target, so a target that appeared meanwhile survives.
    const bool ok = ::link(temp.c_str(), target.c_str()) == 0;
    ::unlink(temp.c_str());
    return ok;
}

int64_t DISKFREEEX(const std::string&) { return 2147483647; }
int64_t FREERAM() { return 2147483647; }

}  // namespace qv
