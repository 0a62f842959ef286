#pragma once
// What the foreign-format header readers share besides the text tokenizer: taking a bounded
// prefix of a file, reporting a file that cannot be read, and checking that the voxels a
// header describes lie inside the file that should hold them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/BoundedFile.h"
#include "common/DicomData.h"

namespace qv {

class BoundedFile;

// Fields of an open binary header at absolute offsets, in the byte order `little` says. A
// field that does not lie wholly inside the file reads as nothing (texts) or 0 (numbers), so
// offsets and lengths taken from the file itself never reach past its end.
struct FieldReader {
    BoundedFile& file;
    bool little = true;

    uint64_t size() const;
    // Whether n bytes at `at` lie inside the file (negative offsets never do).
    bool has(int64_t at, uint64_t n) const;
    // The n bytes at `at` (n up to the file's read window), or empty.
    std::string_view bytes(int64_t at, std::size_t n);
    bool textAt(int64_t at, std::string_view text) { return !text.empty() && bytes(at, text.size()) == text; }
    // Of n bytes at `at`, those inside the file, unchanged (zero bytes included).
    std::string raw(int64_t at, std::size_t n);
    // Up to `max` bytes at `at`, ending before the first zero byte.
    std::string zeroEnded(int64_t at, std::size_t max);
    uint8_t u8(int64_t at);
    uint16_t u16(int64_t at);
    int32_t i32(int64_t at);
    uint32_t u32(int64_t at) { return static_cast<uint32_t>(i32(at)); }
    float f32(int64_t at);
    double f64(int64_t at);
};

enum class FileStatus { ok, missing, unreadable };

struct FilePrefix {
    FileStatus status = FileStatus::missing;
    std::string bytes;   // at most the requested prefix
    int64_t size = 0;    // the whole file's size
    bool short_ = false; // fewer bytes arrived than asked for
};

// Reads at most `limit` bytes from the start of `path`.
FilePrefix readFilePrefix(const std::string& path, std::size_t limit);

// Size of a regular file, or -1 when there is none.
int64_t regularFileSize(const std::string& path);

// Shows why `path` could not be read and clears the image-format flag, as for a missing file.
void reportUnreadable(const std::string& path, FileStatus status, bool& imageFormatOk);

// Opens a reader's file. A missing file only clears the image-format flag; once the file
// exists the record `clear` (when given) is cleared, and a file that cannot be read is
// reported. Returns whether the file is open for reading.
bool openForeignFile(BoundedFile& file, const std::string& fileName, bool& imageFormatOk, DICOMdata* clear);

// With a header read, the described voxels (from IMAGESTART, XYZDIM[1..4] x samples x bits)
// must fit in `dataFile`; otherwise shows why and clears the image-format flag. Returns whether
// they fit.
bool checkImageExtent(const DICOMdata& d, const std::string& dataFile, bool& imageFormatOk);

// "x/y/z" of XYZDIM[1..3], and "x/y/z" of XYZMM[1..3] with three decimals: the dimension
// and voxel-size lines of the readers' descriptions.
std::string dimsText(const DICOMdata& d);
std::string sizesText(const DICOMdata& d);

// Joins description lines with the carriage returns that separate them.
void appendLine(std::string& description, std::string_view line);

// The folder part of a path, up to and including its last "/" (empty when there is none).
std::string folderOf(const std::string& path);
// `path` with the extension of its name part (from its last ".") replaced by `ext`.
std::string replaceExtension(const std::string& path, std::string_view ext);
// The extension of the name part (from its last "."), empty when there is none.
std::string extensionOf(const std::string& path);
// `stem` + `ext`, or `stem` + `ext` in upper case when only that file exists.
std::string companionFile(const std::string& stem, std::string_view lowerExt);

}  // namespace qv
