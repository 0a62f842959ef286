/*
 * Reads a Picker header: the file must open with "*** " and have one of three exact lengths, which
 * fixes the matrix size. READ_PICKER_DATA then loads the 8192-byte block and looks up the record
 * size and count behind the "dbrec" keyword. From these it finds the record table and the value
 * area right after it. Three named records supply the voxel size, and the rest only add text when
 * verbose is set. A missing directory costs only these extras, since hdrOk is already true by
 * then.
 */
#include "common/PickerReader.h"

#include <optional>
#include <string_view>

#include "common/BoundedFile.h"
#include "common/ByteOrder.h"
#include "common/ConsoleDialogs.h"
#include "common/ForeignFormat.h"
#include "common/NumberConversion.h"
#include "common/TextHeader.h"

namespace qv {

namespace {

constexpr std::size_t kBlock = 8192;
constexpr std::size_t kTableStart = 280;
constexpr int64_t kRecordFieldBytes = 12;  // name, one spare byte, value offset and length

// Just behind the first `keyword` that starts at or after `from`, or nothing.
std::optional<std::size_t> findKeyword(std::string_view block, std::string_view keyword, std::size_t from) {
    const std::size_t at = block.find(keyword, from);
    if (at == std::string_view::npos) return std::nullopt;
    return at + keyword.size();
}

// The first run of digits at or after `from`, when there is one and it fits.
std::optional<int64_t> numberAfter(std::string_view block, std::size_t from) {
    std::size_t p = from;
    while (p < block.size() && !(block[p] >= '0' && block[p] <= '9')) ++p;
    std::size_t end = p;
    while (end < block.size() && block[end] >= '0' && block[end] <= '9') ++end;
    if (end == p) return std::nullopt;
    return parseInt64(block.substr(p, end - p));
}

// A record value as a number: its digits and decimal point (240.5 stays 240.5), 0 when they
// make none.
double valueNumber(std::string_view value) {
    // Text around the number drops out, but so does a minus sign; two decimal points make the
    // parse fail and give 0.
    return parseDouble(keepChars(value, ".0123456789")).value_or(0.0);
}

}  // namespace

void READ_PICKER_DATA(bool verbose, DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                      const std::string& fileName) {
    // The flags start as for a refused header, so a return before hdrOk is set reports a file of
    // this format that could not be used.
    imageFormatOk = true;
    hdrOk = false;
    BoundedFile file;
    if (!openForeignFile(file, fileName, imageFormatOk, &d)) return;
    const uint64_t size = file.size();
    if (size < kBlock) {
        SHOWMESSAGE("This file is to small to be a Picker image.");
        return;
    }
    FieldReader f{file, false};
    if (!f.textAt(0, "*** ")) {
        SHOWMESSAGE("Is this a Picker image? Expected '*** ' at the start of the file.");
        return;
    }
    int32_t matrix = 0;
    // 512 x 512 pixels of 2 bytes behind the header make exactly 532480 bytes; one byte more or
    // less is refused.
    if (size == kBlock + 2 * 1024 * 1024) matrix = 1024;
    if (size == kBlock + 2 * 512 * 512) matrix = 512;
    if (size == kBlock + 2 * 256 * 256) matrix = 256;
    if (matrix == 0) {
        SHOWMESSAGE("This file is the incorrect size to be a Picker image.");
        return;
    }
    d.XYZDIM[1] = d.XYZDIM[2] = matrix;
    d.XYZDIM[3] = 1;
    d.IMAGESTART = static_cast<int32_t>(kBlock);
    const std::string block = f.raw(0, kBlock);
    hdrOk = true;

    // Absent keywords and numbers read as 0, which no directory has.
    const std::size_t dbrec = findKeyword(block, "dbrec", 0).value_or(0);
    int64_t recordSize = 0, count = 0;
    if (dbrec > 0) {
        // Both searches start behind "dbrec", so the same words earlier in the block are not
        // picked up.
        if (const auto p = findKeyword(block, "recsz", dbrec)) recordSize = numberAfter(block, *p).value_or(0);
        if (const auto p = findKeyword(block, "nrecs", dbrec)) count = numberAfter(block, *p).value_or(0);
    }
    // A record shorter than its own fields, or a table that runs past the block, is no directory.
    if (count < 1 || recordSize < kRecordFieldBytes || recordSize > int64_t{kBlock} || count > int64_t{kBlock} ||
        int64_t{kTableStart} + recordSize * count > int64_t{kBlock})
        return;

    // Value offsets count from here, the end of the table: 10 records of 20 bytes put it at 280 +
    // 200 = 480.
    const std::size_t dataStart = kTableStart + static_cast<std::size_t>(recordSize * count);
    description = "Picker Format";
    double fov = 0, thickM = 0, thickN = 0;
    for (int64_t n = 0; n < count; ++n) {
        const std::size_t base = kTableStart + static_cast<std::size_t>(n * recordSize);
        std::string name = block.substr(base, 7);
        // Names shorter than 7 bytes are padded with NUL, which would make the comparisons below
        // fail.
        std::erase(name, '\0');
        const bool used = name == "RCNFSIZ" || name == "SCNTHKM" || name == "SCNTHKN";
        if (!verbose && !used) continue;
        const std::size_t offset = loadBE<uint16_t>(&block[base + 8]);
        const std::size_t length = loadBE<uint16_t>(&block[base + 10]);
        // An empty value or one that leaves the block ends the walk; values found before it are
        // kept.
        if (length < 1 || dataStart + offset + length > kBlock) break;
        const std::string_view value = std::string_view(block).substr(dataStart + offset, length);
        if (verbose) description += "\r" + name + ": " + std::string(value);
        if (name == "RCNFSIZ") fov = valueNumber(value);
        if (name == "SCNTHKM") thickM = valueNumber(value);
        if (name == "SCNTHKN") thickN = valueNumber(value);
    }
    // Zero means the record was absent or unreadable. A field of 240 over 256 pixels gives 0.9375.
    if (fov != 0) {
        d.XYZMM[1] = fov / d.XYZDIM[1];
        d.XYZMM[2] = fov / d.XYZDIM[2];
        if (verbose) description += "\rVoxel Size: " + formatFixed(d.XYZMM[1], 3) + "x" + formatFixed(d.XYZMM[2], 3);
    }
    // Thickness is stored as a fraction: 10 over 2 gives 5.
    if (thickM != 0 && thickN != 0) {
        d.XYZMM[3] = thickN / thickM;
        if (verbose) description += "\rSlice Thickness: " + formatFixed(d.XYZMM[3], 3);
    }
}

}  // namespace qv
