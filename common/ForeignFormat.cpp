#include "common/ForeignFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "common/ConsoleDialogs.h"
#include "common/TextHeader.h"

namespace qv {

FilePrefix readFilePrefix(const std::string& path, std::size_t limit) {
    FilePrefix out;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return out;
    out.status = FileStatus::unreadable;
    if (!S_ISREG(st.st_mode)) return out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return out;
    }
    out.size = st.st_size;
    const std::size_t want = static_cast<uint64_t>(st.st_size) < limit ? static_cast<std::size_t>(st.st_size) : limit;
    out.bytes.resize(want);
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd, out.bytes.data() + got, want - got);
        if (n <= 0) break;  // an error or a file that shrank: go on with what arrived
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.bytes.resize(got);
    out.short_ = got < want;
    out.status = FileStatus::ok;
    return out;
}

int64_t regularFileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

void reportUnreadable(const std::string& path, FileStatus status, bool& imageFormatOk) {
    SHOWMESSAGE(status == FileStatus::missing ? "Unable to find the image " + path : "Unable to read the file " + path);
    imageFormatOk = false;
}

bool checkImageExtent(const DICOMdata& d, const std::string& dataFile, bool& imageFormatOk) {
    double voxels = 1;
    for (int i = 1; i <= 4; ++i) voxels *= d.XYZDIM[i];
    const double bits = static_cast<double>(d.ALLOCBITS_PER_PIXEL) * d.SAMPLESPERPIXEL;
    if (d.XYZDIM[1] < 1 || d.XYZDIM[2] < 1 || d.XYZDIM[3] < 1 || d.XYZDIM[4] < 1 || bits < 1 ||
        d.IMAGESTART < 0) {
        SHOWMESSAGE("The header of " + dataFile + " describes no readable image.");
        imageFormatOk = false;
        return false;
    }
    const int64_t size = regularFileSize(dataFile);
    if (size < 0) {
        SHOWMESSAGE("Unable to find the image data file " + dataFile);
        imageFormatOk = false;
        return false;
    }
    // In doubles: four int32 dimensions overflow any integer type, and a few bytes of rounding
    // on a size beyond 2^53 changes no verdict that matters.
    const double needed = d.IMAGESTART + std::ceil(voxels * bits / 8.0);
    if (needed > static_cast<double>(size)) {
        SHOWMESSAGE("Unable to read the image data: " + dataFile + " is shorter than its header says.");
        imageFormatOk = false;
        return false;
    }
    return true;
}

void appendLine(std::string& description, std::string_view line) {
    description += line;
    description += '\r';
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

std::string replaceExtension(const std::string& path, std::string_view ext) {
    const std::string old = extensionOf(path);
    return path.substr(0, path.size() - old.size()) + std::string(ext);
}

std::string companionFile(const std::string& stem, std::string_view lowerExt) {
    const std::string lower = stem + std::string(lowerExt);
    const std::string upper = stem + upperAscii(lowerExt);
    if (regularFileSize(lower) < 0 && regularFileSize(upper) >= 0) return upper;
    return lower;
}

}  // namespace qv
