/*
 * Common ground for readers of other image formats: field access to an open file, opening and
 * reporting, a check that the pixels fit the file, and small text and path helpers. FieldReader's
 * number reads all go through bytes(), so a field outside the file reads as 0 instead of failing,
 * and a reader for which 0 would mislead must check the size itself. Trouble with an image clears
 * the caller's imageFormatOk; nothing here sets it to true, so the caller must do that beforehand.
 */
#include "common/ForeignFormat.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "common/BoundedFile.h"
#include "common/ByteOrder.h"
#include "common/ConsoleDialogs.h"
#include "common/NumberConversion.h"
#include "common/TextHeader.h"

namespace qv {

uint64_t FieldReader::size() const { return file.size(); }

// The sign is tested before the cast, which would turn a negative position into a huge one.
bool FieldReader::has(int64_t at, uint64_t n) const { return at >= 0 && file.contains(static_cast<uint64_t>(at), n); }

// All or nothing: a field that is only partly inside the file gives an empty view. The view points
// at what peek() hands out, so the callers here copy or decode it before they read again.
std::string_view FieldReader::bytes(int64_t at, std::size_t n) {
    if (n == 0 || !has(at, n) || !file.seek(static_cast<uint64_t>(at))) return {};
    const uint8_t* p = file.peek(n);
    return p ? std::string_view(reinterpret_cast<const char*>(p), n) : std::string_view();
}

// Unlike bytes(), this clips at the end of the file: 20 bytes asked for at 90 of a 100-byte file
// give 10. Zero bytes stay in the text.
std::string FieldReader::raw(int64_t at, std::size_t n) {
    if (at < 0 || static_cast<uint64_t>(at) >= size()) return {};
    const std::size_t inside = static_cast<std::size_t>(std::min<uint64_t>(n, size() - static_cast<uint64_t>(at)));
    return std::string(bytes(at, inside));
}

// Text without a zero byte is kept to its full length.
std::string FieldReader::zeroEnded(int64_t at, std::size_t max) {
    std::string s = raw(at, max);
    const std::size_t zero = s.find('\0');
    if (zero != std::string::npos) s.resize(zero);
    return s;
}

uint8_t FieldReader::u8(int64_t at) {
    const std::string_view b = bytes(at, 1);
    return b.empty() ? 0 : static_cast<uint8_t>(b[0]);
}

// The reader's `little` flag sets the byte order here and in the wider reads below.
uint16_t FieldReader::u16(int64_t at) {
    const std::string_view b = bytes(at, 2);
    return b.empty() ? 0 : loadValue<uint16_t>(b.data(), little);
}

int32_t FieldReader::i32(int64_t at) {
    const std::string_view b = bytes(at, 4);
    return b.empty() ? 0 : loadValue<int32_t>(b.data(), little);
}

float FieldReader::f32(int64_t at) {
    const std::string_view b = bytes(at, 4);
    return b.empty() ? 0.0f : loadValue<float>(b.data(), little);
}

double FieldReader::f64(int64_t at) {
    const std::string_view b = bytes(at, 8);
    return b.empty() ? 0.0 : loadValue<double>(b.data(), little);
}

FilePrefix readFilePrefix(const std::string& path, std::size_t limit) {
    FilePrefix out;
    BoundedFile file;
    switch (file.open(path)) {
        case BoundedFile::OpenStatus::Missing: return out;
        case BoundedFile::OpenStatus::IoError: out.status = FileStatus::unreadable; return out;
        case BoundedFile::OpenStatus::Ok: break;
    }
    out.status = FileStatus::ok;
    out.size = static_cast<int64_t>(file.size());
    // Only the bytes are limited, not the reported size: a 10000-byte file with a limit of 4096
    // gives 4096 bytes and a size of 10000.
    const std::size_t want = file.size() < limit ? static_cast<std::size_t>(file.size()) : limit;
    out.bytes.resize(want);
    if (!file.read(out.bytes.data(), want)) {
        out.bytes.clear();  // a failed read delivers nothing: go on with nothing
        // The status stays ok after a failed read; short_ together with empty bytes is what tells
        // the caller.
        out.short_ = want > 0;
    }
    return out;
}

// Returns -1 for a missing path and for anything that is not a regular file, which keeps these
// apart from an empty file's 0.
int64_t regularFileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

void reportUnreadable(const std::string& path, FileStatus status, bool& imageFormatOk) {
    SHOWMESSAGE(status == FileStatus::missing ? "Unable to find the image " + path : "Unable to read the file " + path);
    imageFormatOk = false;
}

// A missing file returns without a message and before the record is cleared, so the caller's
// record survives. An unreadable one clears the record and is reported.
bool openForeignFile(BoundedFile& file, const std::string& fileName, bool& imageFormatOk, DICOMdata* clear) {
    const auto status = file.open(fileName);
    if (status == BoundedFile::OpenStatus::Missing) {
        imageFormatOk = false;
        return false;
    }
    if (clear) CLEAR_DICOM_DATA(*clear);
    if (status != BoundedFile::OpenStatus::Ok) {
        reportUnreadable(fileName, FileStatus::unreadable, imageFormatOk);
        return false;
    }
    return true;
}

bool checkImageExtent(const DICOMdata& d, const std::string& dataFile, bool& imageFormatOk) {
    double voxels = 1;
    for (int i = 1; i <= 4; ++i) voxels *= d.XYZDIM[i];
    const double bits = static_cast<double>(d.ALLOCBITS_PER_PIXEL) * d.SAMPLESPERPIXEL;
    // Each dimension is tested by itself, because two negative ones would multiply to a plausible
    // positive count.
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
    // A 256 x 256 image of 16 bits starting at 396 needs 396 + 131072 = 131468 bytes. A longer
    // file passes; a last byte only partly used counts whole.
    if (needed > static_cast<double>(size)) {
        SHOWMESSAGE("Unable to read the image data: " + dataFile + " is shorter than its header says.");
        imageFormatOk = false;
        return false;
    }
    return true;
}

std::string dimsText(const DICOMdata& d) {
    return std::to_string(d.XYZDIM[1]) + "/" + std::to_string(d.XYZDIM[2]) + "/" + std::to_string(d.XYZDIM[3]);
}

std::string sizesText(const DICOMdata& d) {
    return formatFixed(d.XYZMM[1], 3) + "/" + formatFixed(d.XYZMM[2], 3) + "/" + formatFixed(d.XYZMM[3], 3);
}

// The break goes after the line, so text added later starts on a line of its own.
void appendLine(std::string& description, std::string_view line) {
    description += line;
    description += '\r';
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Takes only the last extension and keeps its case: img.nii.gz gives .gz. A dot in a folder name
// does not count.
std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

// A path without an extension simply gets `ext` added.
std::string replaceExtension(const std::string& path, std::string_view ext) {
    const std::string old = extensionOf(path);
    return path.substr(0, path.size() - old.size()) + std::string(ext);
}

std::string companionFile(const std::string& stem, std::string_view lowerExt) {
    const std::string lower = stem + std::string(lowerExt);
    const std::string upper = stem + upperAscii(lowerExt);
    // The upper-case name is used only when it alone exists. When neither does, the lower-case one
    // is returned, so the result does not prove that a file is there.
    if (regularFileSize(lower) < 0 && regularFileSize(upper) >= 0) return upper;
    return lower;
}

}  // namespace qv
