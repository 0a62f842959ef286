/*
 * Completes or converts DICOM files before their voxels are used, in three independent entry
 * points. Two of them fill gaps in a DICOMdata by searching the start of the file:
 * correctsiemensHDR derives pixel sizes and matrix from raw bytes and protocol text, and
 * ReadSiemensDiff looks for a b-value and gradient direction. They share the helpers that load the
 * buffer, filter it to text and pull out numbers. UncompressDcm instead runs gdcmconv and replaces
 * the file on disk, but only after the tool's result has been read back and checked.
 */
#include "tools/DicomFilePreparation.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "common/AtomicFileWrite.h"
#include "common/BoundedFile.h"
#include "common/DicomReader.h"
#include "common/NumberConversion.h"
#include "common/SiemensCsa.h"
#include "tools/ScratchFolder.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// The Siemens text searches look at no more of the file than this.
constexpr uint64_t kHeaderBufferSize = 524280;

// Loads the whole file or its first kHeaderBufferSize bytes, whichever is shorter. A null message
// is allowed and means that the caller does not want the reason.
bool readHeaderBuffer(const std::string& fileName, std::vector<uint8_t>& buffer, std::string* message) {
    BoundedFile file;
    if (file.open(fileName) != BoundedFile::OpenStatus::Ok) {
        if (message) *message = "Cannot read " + fileName;
        return false;
    }
    buffer.resize(static_cast<size_t>(std::min(file.size(), kHeaderBufferSize)));
    if (!file.read(buffer.data(), buffer.size())) {
        if (message) *message = "Cannot read " + fileName + ": " + file.errorText();
        return false;
    }
    return true;
}

// The printable characters that survive in the protocol and tag texts.
bool inTextSet(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '(' || c == ')' ||
           c == '+' || c == '-' || c == '.' || c == '/' || c == '=' || c == '[' || c == '\\' || c == ']' ||
           c == '_' || c == '~';
}

// Dropping blanks, quotes and control bytes moves the remaining characters together, so
// "dReadoutFOV = 230" becomes "dReadoutFOV=230". The searches below rely on this. The # is kept
// only on request, for sequence names.
std::string filteredText(const uint8_t* p, size_t n, bool withHash) {
    std::string text;
    for (size_t i = 0; i < n; ++i)
        if (inTextSet(p[i]) || (withHash && p[i] == '#')) text += static_cast<char>(p[i]);
    return text;
}

// Characters on both sides of a dropped one are joined: keeping digits turns "1a2" into "12".
// Callers therefore cut the text to the right stretch first.
template <typename Keep>
std::string keepOnly(std::string_view s, Keep keep) {
    std::string out;
    for (char c : s)
        if (keep(c)) out += c;
    return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpacingChar(char c) { return isDigit(c) || c == '.' || c == ','; }

// An unreadable number becomes 0, which the callers treat as a spacing that was not found.
double numberOrZero(const std::string& s) { return parseDouble(s).value_or(0.0); }

// The two values of a "row\column" spacing text; the second runs to the next separator
// when toNextSeparator, else to the end.
std::pair<double, double> spacingPair(const std::string& text, bool toNextSeparator) {
    size_t sep = text.find_first_of("/\\");
    if (sep == std::string::npos) return {numberOrZero(keepOnly(text, isSpacingChar)), 0.0};
    std::string_view rest = std::string_view(text).substr(sep + 1);
    // For "0.5\0.75\9" this cut gives 0.5 and 0.75; without it the last separator would be
    // filtered out and the second value would read 0.759.
    if (toNextSeparator) rest = rest.substr(0, rest.find_first_of("/\\"));
    return {numberOrZero(keepOnly(std::string_view(text).substr(0, sep), isSpacingChar)),
            numberOrZero(keepOnly(rest, isSpacingChar))};
}

// Scans byte by byte, not element by element, and gives the offset of the first match.
std::optional<size_t> findBytes(const std::vector<uint8_t>& buffer, std::initializer_list<uint8_t> pattern) {
    auto it = std::search(buffer.begin(), buffer.end(), pattern.begin(), pattern.end());
    if (it == buffer.end()) return std::nullopt;
    return static_cast<size_t>(it - buffer.begin());
}

// A protocol value such as sSliceArray.asSlice[0].dReadoutFOV = 230: the six characters
// after the "=".
std::optional<double> fieldOfView(const std::string& text, const std::string& name) {
    // The last occurrence counts. The extra 1 skips the "=", which follows the name directly in
    // filtered text; from "230sSl" the digits and dots then leave 230.
    size_t pos = text.rfind(name);
    if (pos == std::string::npos) return std::nullopt;
    size_t from = pos + name.size() + 1;
    if (from >= text.size()) return std::nullopt;
    return parseDouble(keepOnly(text.substr(from, 6), [](char c) { return isDigit(c) || c == '.'; }));
}

// The value bytes of the first element (0028,element) in explicit-VR little-endian form,
// when they lie within the buffer.
std::optional<std::string_view> imageElementValue(const std::vector<uint8_t>& buffer, uint16_t element) {
    // Group and element are stored low byte first, so element 0x1050 is searched as 28 00 50 10.
    // The tag takes 4 bytes, the VR 2 and the length 2, which puts the value at +8.
    auto at = findBytes(buffer, {0x28, 0x00, static_cast<uint8_t>(element & 0xFF), static_cast<uint8_t>(element >> 8)});
    if (!at || *at + 8 > buffer.size()) return std::nullopt;
    const size_t length = buffer[*at + 6];
    // Compared by subtraction, which cannot wrap because the line above has ensured that +8 lies
    // within the buffer.
    if (length > buffer.size() - (*at + 8)) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(buffer.data() + *at + 8), length);
}

// A decimal-string value: its first value, sign and exponent kept (an intercept of -1024
// must stay -1024).
std::optional<double> decimalValue(std::string_view value) {
    // Of several values only the first counts: "40\80" gives 40. Without a backslash find returns
    // npos and the whole text stays.
    value = value.substr(0, value.find('\\'));
    return parseDouble(keepOnly(value, [](char c) {
        return isDigit(c) || c == '.' || c == ',' || c == '-' || c == '+' || c == 'E' || c == 'e';
    }));
}

}  // namespace

// Takes the pixel size from the Pixel Spacing element and divides the protocol's fields of view by
// it to get the matrix. The results Failed and WrongFormat are returned before the first write to
// d, so d is then unchanged. The intensity, window and scaling values after that are optional: one
// that is missing or unreadable leaves its field as it was.
SiemensHeaderStatus correctsiemensHDR(DICOMdata& d, const std::string& fileName, std::string* message) {
    std::vector<uint8_t> buffer;
    if (!readHeaderBuffer(fileName, buffer, message)) return SiemensHeaderStatus::Failed;

    // Pixel Spacing (0028,0030) as the first explicit-VR element: length low byte at +6, the
    // high byte and the value from +7.
    auto spacingAt = findBytes(buffer, {0x28, 0x00, 0x30});
    if (!spacingAt) {
        if (message) *message = "No pixel spacing in " + fileName;
        return SiemensHeaderStatus::Failed;
    }
    std::string firstSpacingText;
    if (const size_t from = *spacingAt + 7; from < buffer.size()) {
        // One byte more than the length, for the high length byte at the front, which the filter
        // drops when it is 0. The count is also limited to what the buffer still holds.
        const size_t count = std::min<size_t>(buffer[from - 1] + 1u, buffer.size() - from);
        firstSpacingText = filteredText(buffer.data() + from, count, false);
    }
    const auto [firstX, firstY] = spacingPair(firstSpacingText, true);

    // The last Pixel Spacing in text form: "(0DS" is what the tag and its DS leave behind.
    const std::string text = filteredText(buffer.data(), buffer.size(), false);
    double lastRow = 0, lastColumn = 0;
    if (size_t pos = text.rfind("(0DS"); pos != std::string::npos) {
        // The range from '.' to '9' covers the dot, the slash and the digits, so both separators
        // that spacingPair knows survive.
        std::string tail = keepOnly(text.substr(pos + 4, 25), [](char c) { return (c >= '.' && c <= '9') || c == '\\'; });
        std::tie(lastRow, lastColumn) = spacingPair(tail, false);
    }

    auto readoutFov = fieldOfView(text, "].dReadoutFOV");
    auto phaseFov = fieldOfView(text, "].dPhaseFOV");
    // Each axis falls back on its own to the text form when the binary element gave 0.
    const double xmm = firstX != 0 ? firstX : lastColumn;
    const double ymm = firstY != 0 ? firstY : lastRow;
    std::optional<int32_t> columns, rows;
    // A pixel size of 0 would make the division meaningless: leave the header alone then.
    if (readoutFov && phaseFov && xmm != 0 && ymm != 0) {
        // A field of view of 240 with a pixel size of 1.875 gives 128.
        columns = roundToInt<int32_t>(static_cast<float>(*phaseFov) / static_cast<float>(xmm));
        rows = roundToInt<int32_t>(static_cast<float>(*readoutFov) / static_cast<float>(ymm));
    }
    if (!columns || !rows) {
        if (message) *message = kWrongDicomFileFormat;
        return SiemensHeaderStatus::WrongFormat;
    }
    d.XYZMM[1] = xmm;
    d.XYZMM[2] = ymm;
    d.XYZDIM[1] = *columns;
    d.XYZDIM[2] = *rows;

    for (uint16_t element : {0x0106, 0x0107}) {
        auto value = imageElementValue(buffer, element);
        if (!value || value->size() < 2) continue;
        // Two bytes, low one first, read as unsigned: FF 0F gives 4095. The casts keep a byte
        // above 127 from being extended with its sign.
        const int32_t v = static_cast<uint8_t>((*value)[0]) | (static_cast<uint8_t>((*value)[1]) << 8);
        (element == 0x0106 ? d.MININTENSITY : d.MAXINTENSITY) = v;
    }
    for (uint16_t element : {0x1050, 0x1051}) {
        auto value = imageElementValue(buffer, element);
        auto number = value ? decimalValue(*value) : std::nullopt;
        // The fraction is cut off, not rounded: a centre of 40.7 is stored as 40.
        auto whole = number ? truncToInt<int32_t>(*number) : std::nullopt;
        if (whole) (element == 0x1050 ? d.WINDOWCENTER : d.WINDOWWIDTH) = *whole;
    }
    for (uint16_t element : {0x1052, 0x1053}) {
        auto value = imageElementValue(buffer, element);
        auto number = value ? decimalValue(*value) : std::nullopt;
        // Tests whether a number was found, not whether it differs from 0, because 0 is a valid
        // intercept.
        if (number) (element == 0x1052 ? d.INTENINTERCEPT : d.INTENSCALE) = static_cast<float>(*number);
    }
    d.LITTLE_ENDIAN_ = 1;
    if (message) message->clear();
    return SiemensHeaderStatus::Corrected;
}

// Tries three sources in turn: what d already holds, the CSA image header, then the sequence name.
// True does not promise that a b-value was found; false means that the file could not be read for
// the last search.
bool ReadSiemensDiff(DICOMdata& d, const std::string& fileName) {
    // A b-value without a direction is not enough to stop here, since the CSA header may still
    // supply the direction.
    if (d.DIFFUSIONBVALUE != 0 && !(d.DIFFDIRX == 0 && d.DIFFDIRY == 0 && d.DIFFDIRZ == 0)) return true;
    int32_t bValue = 0;
    double gx = 0, gy = 0, gz = 0;
    GETCSAIMAGEHEADERINFODTI(fileName, d.CSAIMAGEHEADERINFOPOS, d.CSAIMAGEHEADERINFOSZ, bValue, gx, gy, gz);
    if (bValue > 0) {
        d.DIFFUSIONBVALUE = static_cast<float>(bValue);
        // A component of 0 does not overwrite one that d already has.
        if (gx != 0) d.DIFFDIRX = static_cast<float>(gx);
        if (gy != 0) d.DIFFDIRY = static_cast<float>(gy);
        if (gz != 0) d.DIFFDIRZ = static_cast<float>(gz);
    }
    if (d.DIFFUSIONBVALUE != 0) return true;

    // The sequence name carries the b-value: ep_b1000#2.
    std::vector<uint8_t> buffer;
    if (!readHeaderBuffer(fileName, buffer, nullptr)) return false;
    const std::string text = filteredText(buffer.data(), buffer.size(), true);
    size_t pos = text.find("ep_b");
    // Requires five characters after "ep_b", as many as are taken below.
    if (pos != std::string::npos && pos + 8 < text.size()) {
        std::string digits = keepOnly(text.substr(pos + 4, 5), [](char c) { return isDigit(c) || c == '#'; });
        // The # ends the number: "ep_b700#1" yields "700#1" and thus 700, where digits alone would
        // give 7001. A result of 0 is not stored.
        int32_t guess = parseInt32(digits.substr(0, digits.find('#'))).value_or(0);
        if (guess > 0) d.DIFFUSIONBVALUE = static_cast<float>(guess);
    }
    return true;
}

namespace {

// Returns false in every case, so that a caller can report and leave in one return statement.
bool uncompressError(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// The tool's result is only trusted when it reads as an image our voxel readers can use in
// place, its pixel data complete.
bool isUsableUncompressed(const fs::path& file, std::string& why) {
    DICOMdata d;
    const bool usable = readDicomHeader(file.string(), d).usable();
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // ec has to be tested before size is used, because a failed file_size returns the largest
    // possible value and would pass the length test below.
    if (!usable || ec) {
        why = "no readable DICOM image";
        return false;
    }
    if (d.JPEGLOSSLESSCPT || d.JPEGLOSSYCPT || d.RUNLENGTHENCODING) {
        why = "still compressed";
        return false;
    }
    // The signs are tested first, since a negative number cast to unsigned would become huge. A
    // start of 1000 and a size of 524288 need a file of at least 525288 bytes.
    if (d.IMAGESTART <= 0 || d.IMAGESZ <= 0 || static_cast<uint64_t>(d.IMAGESTART) + static_cast<uint64_t>(d.IMAGESZ) > size) {
        why = "pixel data incomplete";
        return false;
    }
    return true;
}

}  // namespace

// Replaces the file with its uncompressed form, or leaves it as it was and returns false with a
// reason. The tool writes to a reserved file in the same folder, and only a checked result is
// renamed over the original. The limit and the pump are passed on to runProcess.
bool UncompressDcm(const std::string& fileName, const fs::path& appFolder, std::string* error, const WaitPump& pump,
                   std::chrono::milliseconds limit) {
    std::error_code ec;
    // Absolute, because the tool runs in the scratch folder, and never taken for an option.
    const fs::path file = fs::absolute(fileName, ec);
    if (ec || !fs::is_regular_file(file, ec)) return uncompressError(error, "File not found: " + fileName);
    // An image stored uncompressed but cut short has nothing to uncompress: the tool would
    // pad it to full length and the stored file would change silently.
    {
        DICOMdata d;
        // Only a header that reads well and shows no compression is turned away; a file that our
        // reader cannot use still goes to the tool.
        if (readDicomHeader(file.string(), d).usable() && !d.JPEGLOSSLESSCPT &&
            !d.JPEGLOSSYCPT && !d.RUNLENGTHENCODING)
            return uncompressError(error, "The file is not compressed: " + fileName);
    }
    const fs::path tool = appFolder / "bin" / "gdcmconv";
    if (findProgram(tool.string()).empty()) return uncompressError(error, "gdcmconv not found: " + tool.string());

    ScratchFolder scratch(appFolder);
    if (!scratch.valid()) return uncompressError(error, scratch.error());
    // Reserved beside the original so that the final rename stays within one file system. errno is
    // read at once, before another call can change it.
    const fs::path result = reserveHiddenBeside(file, "uncompressed");
    if (result.empty())
        return uncompressError(error, "Cannot write beside " + file.string() + ": " + std::strerror(errno));
    // From here on each failure must leave through discard, or the reserved file would remain
    // beside the image. Its own error_code keeps the ec of the caller intact for the message.
    auto discard = [&](const std::string& text) {
        std::error_code ignored;
        fs::remove(result, ignored);
        return uncompressError(error, text);
    };

    ProcessOptions options;
    options.program = tool.string();
    // -w asks gdcmconv for raw, uncompressed pixel data.
    options.arguments = {"-w", "-i", file.string(), "-o", result.string()};
    options.workingFolder = scratch.path().string();
    options.output = ChildOutput::Discard;
    RunResult run = runProcess(options, limit, pump);
    if (!run.started || run.timedOut) return discard(run.error);
    if (!run.status.ok()) return discard("gdcmconv failed on " + file.string());
    std::string why;
    // A successful exit status alone is not enough; the output must also read back as a complete
    // image.
    if (!isUsableUncompressed(result, why)) return discard("gdcmconv gave no usable image for " + file.string() + ": " + why);

    // The result takes over the original's access rights before it takes its name. The rename sets
    // ec anew, so its outcome alone decides between success and discard.
    fs::permissions(result, fs::status(file, ec).permissions(), ec);
    fs::rename(result, file, ec);
    if (ec) return discard("Cannot replace " + file.string() + ": " + ec.message());
    if (error) error->clear();
    return true;
}

}  // namespace qv
