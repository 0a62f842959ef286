#include "common/AfniReader.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "common/ConsoleDialogs.h"
#include "common/ForeignFormat.h"
#include "common/NumberConversion.h"
#include "common/TextHeader.h"

namespace qv {

namespace {

// The next number from the reader's position. A number ends at any white space, so the last
// value before a line break is not glued to the text of the next line; other characters
// inside it are passed over. Nothing when no number character remains.
std::optional<std::string> nextNumberText(LineReader& in) {
    const std::string_view text = in.text();
    std::size_t pos = in.position();
    while (pos < text.size() && kNumberChars.find(text[pos]) == std::string_view::npos) ++pos;
    if (pos >= text.size()) {
        in.setPosition(pos);
        return std::nullopt;
    }
    std::string collected;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') break;
        if (kNumberChars.find(c) != std::string_view::npos) collected += c;
    }
    in.setPosition(pos);
    return collected;
}

// Reads up to n numbers into out[0..n-1]; a number missing at the end of the file leaves its
// slot as it was.
void readNumbers(LineReader& in, double* out, int n) {
    for (int i = 0; i < n; ++i) {
        if (auto t = nextNumberText(in)) out[i] = numberOrOne(*t);
    }
}

// Skips the count line of an attribute and returns it. A CR LF pair is one break here:
// otherwise the empty rest of the name line would be taken for the count line and the count
// read as a value.
std::string_view skipCountLine(LineReader& in) {
    const std::string_view text = in.text();
    std::size_t pos = in.position();
    if (pos > 0 && pos < text.size() && text[pos - 1] == '\r' && text[pos] == '\n') in.setPosition(++pos);
    in.skipLine();
    return upTo(text.substr(pos, in.position() - pos), "\r\n");
}

// The values of the count line's count (at least one), each rounded; after the first they end
// early where the next text is not a number (the next attribute's type line).
std::vector<int32_t> readTypes(LineReader& in, std::string_view countLine) {
    const std::optional<int32_t> counted = parseInt32(keepChars(countLine, "0123456789"));
    const int32_t count = counted && *counted > 1 ? *counted : 1;
    std::vector<int32_t> types;
    const std::string_view text = in.text();
    do {
        if (!types.empty()) {
            std::size_t pos = in.position();
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || isLineBreak(text[pos]))) ++pos;
            if (pos >= text.size() || kNumberChars.find(text[pos]) == std::string_view::npos) break;
        }
        double v = 0;
        readNumbers(in, &v, 1);
        types.push_back(roundedOrOne(v, formatFixed(v, 3)));
    } while (static_cast<int32_t>(types.size()) < count);
    return types;
}

// The brick types as the message names them: "1 3 5".
std::string typesText(const std::vector<int32_t>& types) {
    std::string text;
    for (int32_t t : types) text += (text.empty() ? "" : " ") + std::to_string(t);
    return text;
}

// The name cut before its last "."; a name without one, or whose only dot leads it, stays whole.
std::string withoutExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

}  // namespace

void READ_AFNI_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                    std::string& fileName) {
    hdrOk = false;
    imageFormatOk = true;
    CLEAR_DICOM_DATA(d);
    description.clear();
    if (upperAscii(extensionOf(fileName)) != ".HEAD") return;

    bool originRead[3] = {false, false, false};
    double origin[3] = {0, 0, 0};
    const FilePrefix file = readFilePrefix(fileName, kTextHeaderLimit);
    if (file.status != FileStatus::ok) {
        reportUnreadable(fileName, file.status, imageFormatOk);
        return;
    }
    if (file.short_) SHOWMESSAGE("Disk error: Unable to read full input file.");

    const std::string_view text = file.bytes;
    LineReader in(text);
    std::string_view line;
    bool unsupported = false;
    auto round = [](double v) { return roundedOrOne(v, formatFixed(v, 3)); };
    while (!unsupported && in.next(line)) {
        if (!line.empty()) appendLine(description, line);
        const std::string key = readLineKey(line, "()+-/=[]_", {}).key;
        if (key == "NAME=DATASET_DIMENSIONS") {
            skipCountLine(in);
            double v[3] = {1, 1, 1};
            readNumbers(in, v, 3);
            hdrOk = true;
            imageFormatOk = true;
            // ".BRIK" or ".brik", whichever exists.
            fileName = companionFile(withoutExtension(fileName), ".brik");
            for (int i = 0; i < 3; ++i) d.XYZDIM[i + 1] = round(v[i]);
        } else if (key == "NAME=DATASET_RANK") {
            skipCountLine(in);
            double v[2] = {0, static_cast<double>(d.XYZDIM[4])};
            readNumbers(in, v, 2);
            d.XYZDIM[4] = round(v[1]);
        } else if (key == "NAME=BRICK_TYPES") {
            const std::vector<int32_t> types = readTypes(in, skipCountLine(in));
            const int32_t type = types.front();
            if (std::any_of(types.begin(), types.end(), [type](int32_t t) { return t != type; })) {
                // Reading them all as the first one's type would misread every other sub-brick.
                SHOWMESSAGE("Unsupported AFNI BRICK_TYPES: " + typesText(types) +
                            " (the sub-bricks differ in voxel type)");
                imageFormatOk = false;
                unsupported = true;
            } else if (type == 0) {
                d.ALLOCBITS_PER_PIXEL = 8;
            } else if (type == 1) {
                d.ALLOCBITS_PER_PIXEL = 16;
                d.MAXINTENSITY = 65535;
            } else if (type == 3) {
                d.ALLOCBITS_PER_PIXEL = 32;
                d.FLOAT = true;
            } else {
                SHOWMESSAGE("Unsupported AFNI BRICK_TYPES: " + std::to_string(type));
                imageFormatOk = false;
                unsupported = true;
            }
        } else if (key == "NAME=BYTEORDER_STRING") {
            skipCountLine(in);
            const std::size_t pos = in.position();
            if (pos + 2 < text.size()) {
                if (text[pos + 1] == 'L') d.LITTLE_ENDIAN_ = 1;
                in.setPosition(pos + 2);
            }
        } else if (key == "NAME=ORIGIN") {
            skipCountLine(in);
            readNumbers(in, origin, 3);
            for (int i = 0; i < 3; ++i) {
                origin[i] = std::fabs(origin[i]);
                originRead[i] = true;
            }
        } else if (key == "NAME=DELTA") {
            skipCountLine(in);
            double v[3] = {d.XYZMM[1], d.XYZMM[2], d.XYZMM[3]};
            readNumbers(in, v, 3);
            for (int i = 0; i < 3; ++i) d.XYZMM[i + 1] = std::fabs(v[i]);
        }
    }

    d.STOREDBITS_PER_PIXEL = d.ALLOCBITS_PER_PIXEL;
    for (int i = 1; i <= 3; ++i) {
        if (originRead[i - 1]) {
            if (d.XYZMM[i] != 0) d.XYZORI[i] = round(origin[i - 1] / d.XYZMM[i]);
        } else {
            d.XYZORI[i] = round((static_cast<double>(d.XYZDIM[i]) + 1) * 0.5);
        }
    }
    if (hdrOk && imageFormatOk) checkImageExtent(d, fileName, imageFormatOk);
}

}  // namespace qv
