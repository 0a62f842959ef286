/*
 * Parses a text header line by line into the record: a VB98 line first, a CUB1 line directly after
 * it, then key and value lines in any order. The signature line also fixes where the voxels start
 * and cuts the text there, so the loop ends by itself at the end of the header. Only a header that
 * passes both opening lines reaches the final flags and the extent check.
 */
#include "common/VoxBoReader.h"

#include <vector>

#include "common/ConsoleDialogs.h"
#include "common/ForeignFormat.h"
#include "common/NumberConversion.h"
#include "common/TextHeader.h"

namespace qv {

namespace {

// Up to three items separated by blanks or tabs; a missing item, and every item from the
// first one that is not a number on, stays 1.
std::vector<double> readItems(std::string_view value) {
    // Presetting 1 keeps short lists usable: "64 64" gives 64, 64, 1, and "64 x 30" gives 64, 1, 1
    // because reading stops at the x.
    std::vector<double> out(3, 1.0);
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) ++pos;
        if (pos >= value.size()) break;
        std::size_t end = pos;
        while (end < value.size() && value[end] != ' ' && value[end] != '\t') ++end;
        const std::string_view item = value.substr(pos, end - pos);
        pos = end;
        const auto v = parseDouble(item);
        if (!v) {
            SHOWMESSAGE("Unable to convert the string " + std::string(item) + " to a real number");
            break;
        }
        out[static_cast<std::size_t>(i)] = *v;
    }
    return out;
}

}  // namespace

// Callers must go by hdrOk: a file refused for its type returns with byte order, image start and a
// description line already filled in, and imageFormatOk still true.
void READ_VOXBO_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                     const std::string& fileName) {
    hdrOk = false;
    imageFormatOk = true;
    CLEAR_DICOM_DATA(d);
    description.clear();
    const FilePrefix file = readFilePrefix(fileName, kTextHeaderLimit);
    if (file.status != FileStatus::ok) {
        reportUnreadable(fileName, file.status, imageFormatOk);
        return;
    }
    if (file.short_) SHOWMESSAGE("Disk error: Unable to read full input file.");

    std::string_view text = file.bytes;
    bool valid = false;
    bool typeAccepted = false;
    bool isFloat = false;
    LineReader in(text);
    std::string_view line;
    while (in.next(line)) {
        const LineKey lk = readLineKey(line, "()+-/[]", ":");
        const std::string& key = lk.key;
        // Stands before the signature test on purpose. With the order reversed, the VB98 line
        // would set valid and then be refused at once as an unknown type.
        if (valid && !typeAccepted && key == "CUB1") typeAccepted = true;
        if (valid && !typeAccepted) {
            SHOWMESSAGE("This software can not read this kind of VoxBo image. (Type:\"" + key + "\")");
            valid = false;
            break;
        }
        if (!valid && key == "VB98") {
            d.LITTLE_ENDIAN_ = 0;
            const std::size_t end = text.find("\f\n", in.position());
            if (end == std::string_view::npos) {
                SHOWMESSAGE("Unable to find the end of the VoxBo header.");
                break;
            }
            // Skips the form feed and line feed: a form feed at offset 510 puts the first voxel at
            // 512.
            d.IMAGESTART = static_cast<int32_t>(end + 2);  // below the 16 MiB prefix
            text = text.substr(0, end + 2);
            // The reader is rebuilt on the shortened text so that voxel bytes are not parsed as
            // lines, and the saved position keeps it from starting again at the signature.
            const std::size_t resume = in.position();
            in = LineReader(text);
            in.setPosition(resume);
            valid = true;
        }
        // Reached when the first line is not the signature; nothing further is read.
        if (!valid) break;

        const std::string value = upperAscii(skipBlanks(lk.rest, true));
        if (key == "BYTEORDER") {
            // Any other value leaves the big-endian setting made at the signature.
            if (value == "LSBFIRST") d.LITTLE_ENDIAN_ = 1;
        } else if (key == "DATATYPE") {
            isFloat = false;
            if (value == "BYTE") {
                d.ALLOCBITS_PER_PIXEL = 8;
            } else if (value == "INTEGER" || value == "INT16") {
                d.ALLOCBITS_PER_PIXEL = 16;
            } else if (value == "LONG" || value == "INT32") {
                d.ALLOCBITS_PER_PIXEL = 32;
            } else if (value == "FLOAT") {
                d.ALLOCBITS_PER_PIXEL = 32;
                isFloat = true;
            } else if (value == "DOUBLE") {
                d.ALLOCBITS_PER_PIXEL = 64;
                isFloat = true;
            } else {
                SHOWMESSAGE("Unknown VoxBo data format: " + value);
                // An unknown type does not refuse the file; reading goes on with 16-bit integers.
                d.ALLOCBITS_PER_PIXEL = 16;
            }
        } else if (key == "VOXDIMS(XYZ)") {
            const auto v = readItems(lk.rest);
            for (int i = 0; i < 3; ++i) d.XYZDIM[i + 1] = roundedOrOne(v[i], formatFixed(v[i], 3));
        } else if (key == "VOXSIZES(XYZ)") {
            const auto v = readItems(lk.rest);
            for (int i = 0; i < 3; ++i) d.XYZMM[i + 1] = v[i];
        } else if (key == "ORIGIN(XYZ)") {
            const auto v = readItems(lk.rest);
            for (int i = 0; i < 3; ++i) d.XYZORI[i + 1] = roundedOrOne(v[i], formatFixed(v[i], 3));
        }
        if (!line.empty()) appendLine(description, line);
    }
    if (!valid) return;

    d.STOREDBITS_PER_PIXEL = d.ALLOCBITS_PER_PIXEL;
    d.ROTATE180DEG = true;
    d.FLOAT = isFloat;
    hdrOk = true;
    imageFormatOk = true;
    // Comes last because it needs the final dimensions and bit depth, and because setting
    // imageFormatOk afterwards would overwrite its result.
    checkImageExtent(d, fileName, imageFormatOk);
}

}  // namespace qv
