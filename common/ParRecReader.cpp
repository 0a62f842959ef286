/*
 * Turns a PAR text header into a filled DICOMdata, a description and the name of the REC file with
 * the voxels. READ_PAR_DATA walks the lines once: general lines fill d or the ranges table, and
 * slice lines feed the ranges and the list of SliceOrder entries. After the loop, sizes, scaling
 * and timing come from the ranges, and the slices are checked for ascending order and uniform
 * values. hdrOk turns true at the title line, imageFormatOk only after those checks, so a caller
 * can get a header without a usable image. SHELLSORTITEMS stands apart and sorts positions through
 * a key table.
 */
#include "common/ParRecReader.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>

#include "common/ConsoleDialogs.h"
#include "common/ForeignFormat.h"
#include "common/NumberConversion.h"
#include "common/TextHeader.h"

namespace qv {

namespace {

constexpr int32_t kMaxSlices = 32000;
constexpr std::string_view kPrefix = "read_PAR_data: ";

// Indexes into the ranges array of READ_PAR_DATA; kRangeCount sizes that array, so it has to stay
// last.
enum Range {
    kXSize, kYSize, kBits, kThickness, kGap, kPixelWidth, kPixelHeight, kSlope, kIntercept, kScanTime,
    kSlice, kEcho, kDynamic, kCardiac, kImageType, kSequence, kIndex, kRangeCount
};

// latest is the value that ends up in d, while min and max serve for the slice count, the scan
// time span and varies().
struct MinMax {
    double min = 0, latest = 0, max = 0;
    bool varies() const { return min != max; }
};

// A number from `pos`: characters that cannot belong to one are passed over until one starts;
// it ends at the first blank after it started or at the line end. Empty gives 1 silently.
double readParNumber(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && kNumberChars.find(line[pos]) == std::string_view::npos) ++pos;
    // pos is left on the space that ended the number, so repeated calls walk along the columns of
    // a line. Once the line is used up, each further call collects nothing and returns 1.
    std::string collected;
    for (; pos < line.size() && line[pos] != ' '; ++pos)
        if (kNumberChars.find(line[pos]) != std::string_view::npos) collected += line[pos];
    if (collected.empty()) return 1.0;
    return numberOrOne(collected, kPrefix);
}

int32_t roundOrOne(double v) { return roundedOrOne(v, formatFixed(v, 3), kPrefix); }

}  // namespace

void READ_PAR_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                   std::string& fileName) {
    hdrOk = false;
    imageFormatOk = false;
    std::array<MinMax, kRangeCount> ranges{};
    CLEAR_DICOM_DATA(d);
    description.clear();
    const FilePrefix file = readFilePrefix(fileName, kTextHeaderLimit);
    if (file.status != FileStatus::ok) {
        reportUnreadable(fileName, file.status, imageFormatOk);
        return;
    }
    if (file.short_) {
        SHOWMESSAGE("read_PAR_data: Disk error, unable to read full input file.");
        return;
    }

    int32_t sliceLines = 0;
    // Header lines and the first slice line restart the range, so a header value that differs from
    // the slice lines does not count as variation. From the second slice line on the range only
    // widens: thickness 4 and then 5 gives min 4 and max 5.
    auto enter = [&](Range r, double v) {
        MinMax& m = ranges[r];
        m.latest = v;
        if (sliceLines < 2) {
            m.min = m.max = v;
        } else {
            if (v < m.min) m.min = v;
            if (v > m.max) m.max = v;
        }
    };
    // Per stored slice line: the parts of its order key and its place in the REC file.
    struct SliceOrder {
        int64_t group;  // sequence + image type + cardiac phase + echo
        int64_t dynamic;
        int64_t slice;
        int32_t diffusion;  // which diffusion weighting, numbered in order of first appearance
        int32_t recIndex;
    };
    std::vector<SliceOrder> sliceOrders;
    // A diffusion weighting: b factor, b-value number, gradient number, gradient direction.
    std::map<std::array<double, 6>, int32_t> diffusionNumbers;
    bool started = false;
    bool version4 = false;
    std::string headerText;
    LineReader in(file.bytes);
    std::string_view line;
    while (in.next(line)) {
        if (line.empty()) continue;
        const char first = line.front();
        if (first == '*' && !started) continue;
        if (first == '#' && started) continue;
        // Until the title line is met, each line comes through here. The first line that is
        // neither empty nor starts with '*' must therefore carry the title, or the read stops with
        // hdrOk false.
        if (first == '.' || !started) {
            const LineKey lk = readLineKey(line, "()+-/[]", started ? ":#" : ":");
            const std::string& key = lk.key;
            appendLine(headerText, line);
            const std::string_view rest = lk.rest;
            std::size_t pos = 0;
            auto number = [&] { return readParNumber(rest, pos); };
            if (key == "DATADESCRIPTIONFILE") {
                started = true;
                hdrOk = true;
                d.LITTLE_ENDIAN_ = 1;
            } else if (!started) {
                SHOWMESSAGE("read_PAR_data: Error reading header");
                hdrOk = false;
                return;
            } else if (key == "REPETITIONTIME[MSEC]" || key == "REPETITIONTIME[MS]") {
                d.TR = static_cast<float>(roundOrOne(number()));
            } else if (key == "MAXNUMBEROFSLICES/LOCATIONS") {
                // This count, and the number of dynamics below, are replaced after the loop by
                // counts taken from the slice lines.
                d.XYZDIM[3] = roundOrOne(number());
            } else if (key == "SLICETHICKNESS[MM]") {
                enter(kThickness, number());
            } else if (key == "SLICEGAP[MM]") {
                enter(kGap, number());
            } else if (key == "RECONRESOLUTION(XY)") {
                enter(kXSize, number());
                enter(kYSize, number());
            } else if (key == "RECONSTRUCTIONNR") {
                d.ACQUNUM = roundOrOne(number());
            } else if (key == "ACQUISITIONNR") {
                d.SERIESNUM = roundOrOne(number());
            } else if (key == "MAXNUMBEROFDYNAMICS") {
                d.XYZDIM[4] = roundOrOne(number());
            } else if (key == "EXAMINATIONDATE/TIME") {
                d.STUDYDATE = std::string(skipBlanks(rest));
            } else if (key == "PROTOCOLNAME") {
                d.MODALITY = std::string(skipBlanks(rest));
            } else if (key == "PATIENTNAME") {
                d.PATIENTNAME = std::string(skipBlanks(rest));
            } else if (key == "IMAGEPIXELSIZE[8OR16BITS]") {
                enter(kBits, number());
            }
            continue;
        }

        // A slice line.
        if (sliceLines == 0) version4 = ranges[kBits].latest < 1;  // no pixel size line in the header
        ++sliceLines;
        // The diffusion columns follow the ones the record needs: 28 in the older layout; 34,
        // 42, 43 and 46 to 48 in the current one (absent columns read as 1).
        const int columns = version4 ? 48 : 28;
        // Index 0 stays unused so that c[i] is column i, counted from 1.
        std::array<double, 49> c{};
        std::size_t pos = 0;
        for (int i = 1; i <= columns; ++i) c[i] = readParNumber(line, pos);
        const Range ordered[] = {kSlice, kEcho, kDynamic, kCardiac, kImageType, kSequence, kIndex};
        // The first seven columns have the same meaning in both layouts. They are rounded to
        // int32_t values, so the casts that build the order entries below stay in range.
        for (int i = 0; i < 7; ++i) enter(ordered[i], roundOrOne(c[i + 1]));
        if (version4) {
            enter(kBits, c[8]);
            enter(kXSize, c[10]);
            enter(kYSize, c[11]);
            enter(kIntercept, c[12]);
            enter(kSlope, c[13]);
            enter(kThickness, c[23]);
            enter(kGap, c[24]);
            enter(kPixelWidth, c[29]);
            enter(kPixelHeight, c[30]);
            enter(kScanTime, c[32]);
        } else {
            enter(kIntercept, c[8]);
            enter(kSlope, c[9]);
            enter(kPixelWidth, c[23]);
            enter(kPixelHeight, c[24]);
            enter(kScanTime, c[26]);
        }
        // Lines past the limit still count and still widen the ranges, but they store no order
        // entry, which bounds the memory; the excess is refused further down.
        if (sliceLines <= kMaxSlices) {
            auto v = [&](Range r) { return static_cast<int64_t>(ranges[r].latest); };
            const std::array<double, 6> weighting =
                version4 ? std::array<double, 6>{c[34], c[42], c[43], c[46], c[47], c[48]}
                         : std::array<double, 6>{c[28], 0, 0, 0, 0, 0};
            // An already known weighting keeps its number, because emplace leaves an existing
            // entry alone. Weightings met in the order A, B, A get 0, 1, 0.
            const auto number = diffusionNumbers.emplace(weighting, static_cast<int32_t>(diffusionNumbers.size()));
            sliceOrders.push_back({v(kSequence) + v(kImageType) + (v(kCardiac) + v(kEcho)), v(kDynamic), v(kSlice),
                                   number.first->second, static_cast<int32_t>(v(kIndex))});
        }
    }
    if (!started) {
        SHOWMESSAGE("read_PAR_data: Error reading header");
        return;
    }

    d.XYZDIM[1] = roundOrOne(ranges[kXSize].latest);
    d.XYZDIM[2] = roundOrOne(ranges[kYSize].latest);
    // Slice numbers 1 to 20 give 20 slices. The difference is taken in double because two int32_t
    // values can lie further apart than an int32_t can hold; such a count becomes 0.
    const double sliceCount = ranges[kSlice].max - ranges[kSlice].min + 1;
    d.XYZDIM[3] = sliceCount <= INT32_MAX ? static_cast<int32_t>(sliceCount) : 0;
    if (d.XYZDIM[3] > 0 && sliceLines % d.XYZDIM[3] != 0)
        SHOWMESSAGE(
            "read_PAR_data: Total number of slices not divisible by number of slices per volume. Reconstruction "
            "error?");
    // 60 slice lines with 20 slices per volume make 3 volumes. The check for a zero slice count
    // keeps the division defined.
    d.XYZDIM[4] = d.XYZDIM[3] > 0 ? sliceLines / d.XYZDIM[3] : 1;
    d.XYZMM[1] = ranges[kPixelWidth].latest;
    d.XYZMM[2] = ranges[kPixelHeight].latest;
    d.XYZMM[3] = ranges[kThickness].latest + ranges[kGap].latest;
    d.ALLOCBITS_PER_PIXEL = roundOrOne(ranges[kBits].latest);
    d.STOREDBITS_PER_PIXEL = d.ALLOCBITS_PER_PIXEL;
    d.INTENSCALE = static_cast<float>(ranges[kSlope].latest);
    d.INTENINTERCEPT = static_cast<float>(ranges[kIntercept].latest);
    std::string reportedTR;
    const double timeSpan = ranges[kScanTime].max - ranges[kScanTime].min;
    // The scan times give the interval between volumes: 10 volumes spanning 18 make a TR of 18 / 9
    // * 1000 = 2000. The header's own TR is put into the text first, since d.TR is overwritten.
    // With one volume there is no interval to measure.
    if (d.XYZDIM[4] > 1 && timeSpan > 0) {
        reportedTR = "Reported TR: " + formatFixed(d.TR, 3) + "\r";
        d.TR = static_cast<float>(timeSpan / (d.XYZDIM[4] - 1) * 1000.0);
    }
    description = "Philips PAR/REC Format\rPatient name:" + d.PATIENTNAME + "\rXYZ dim: " +
                  std::to_string(d.XYZDIM[1]) + "/" + std::to_string(d.XYZDIM[2]) + "/" +
                  std::to_string(d.XYZDIM[3]) + "\rVolumes: " + std::to_string(d.XYZDIM[4]) + "\rXYZ mm: " +
                  formatFixed(d.XYZMM[1], 3) + "/" + formatFixed(d.XYZMM[2], 3) + "/" + formatFixed(d.XYZMM[3], 3) +
                  "\rTR: " + formatFixed(d.TR, 3) + "\r" + reportedTR + "\r" + headerText;
    // A header without slice lines ends here with its description filled, hdrOk true and
    // imageFormatOk still false.
    if (sliceLines == 0) return;

    // Volumes that differ by their diffusion weighting follow each other as dynamics do: the
    // weighting counts as a step of the dynamic within the key.
    const int64_t weightings = static_cast<int64_t>(diffusionNumbers.size());
    std::vector<int32_t> orderKeys;
    for (const SliceOrder& o : sliceOrders) {
        const int64_t volume = o.dynamic * weightings + o.diffusion;
        // Slice numbers below 1024 and volumes below 16384 keep the three parts apart. With 2
        // weightings, dynamic 1, weighting 1 and slice 5 in group 0 give volume 3 and key 3 * 1024
        // + 5 = 3077.
        const int64_t key = o.group * (int64_t{1} << 24) + volume * (int64_t{1} << 10) + o.slice;
        // Kept as a signed 32-bit value, as the order was always compared.
        orderKeys.push_back(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(key))));
    }
    std::string problems;
    // Comparing neighbours is enough to prove the whole list ascending. Equal keys or equal REC
    // indexes pass; only a step backwards is refused, and the first one ends the search.
    for (std::size_t i = 1; i < orderKeys.size(); ++i) {
        if (orderKeys[i] < orderKeys[i - 1] || sliceOrders[i].recIndex < sliceOrders[i - 1].recIndex) {
            problems += " Slices not saved sequentially [using Vistrel's 'Philips PAR to Analyze' command may solve "
                        "this]\r";
            break;
        }
    }
    if (sliceLines > kMaxSlices) problems += " Too many slices: >" + std::to_string(kMaxSlices) + "\r";
    // d holds a single scale, bit depth and voxel size for the whole image, so a file whose slices
    // differ in these cannot be described by it.
    if (ranges[kSlope].varies() || ranges[kIntercept].varies())
        problems += " Differing intensity slope/intercept [using Vistrel's 'Philips PAR to Analyze' command may solve "
                    "this]\r";
    if (ranges[kBits].varies()) problems += " Differing bits per voxel\r";
    if (ranges[kThickness].varies() || ranges[kGap].varies() || ranges[kXSize].varies() ||
        ranges[kYSize].varies() || ranges[kPixelWidth].varies() || ranges[kPixelHeight].varies())
        problems += " Multiple/varying slice dimensions\r";
    if (!problems.empty()) {
        // hdrOk stays true here, and fileName has not yet been switched to the REC file.
        SHOWMESSAGE("read_PAR_data: This software can not convert this Philips data:\r" + problems);
        return;
    }
    // These only warn: their sum is the highest part of the order key, so such images still follow
    // each other as further volumes.
    if (ranges[kEcho].varies() || ranges[kCardiac].varies() || ranges[kImageType].varies() ||
        ranges[kSequence].varies())
        SHOWMESSAGE("Warning: note that this image has more than 4 dimensions (multiple Cardiac/Echo/Type/Sequence)");

    // Set before the extent check, which receives the flag together with the REC file's name.
    imageFormatOk = true;
    // ".rec" or ".REC", whichever exists beside the parameter file.
    const std::string stem = replaceExtension(fileName, "");
    fileName = companionFile(stem, ".rec");
    checkImageExtent(d, fileName, imageFormatOk);
}

void SHELLSORTITEMS(int32_t first, int32_t last, std::vector<int32_t>& positions, const std::vector<int32_t>& keys,
                    bool& repeatedValues) {
    repeatedValues = false;
    // Both checks come before any sorting, because the lambdas below index positions and keys
    // without looking at bounds.
    if (last < 1 || static_cast<std::size_t>(last) > positions.size()) return;
    for (int32_t i = 1; i <= last; ++i) {
        const int32_t p = positions[static_cast<std::size_t>(i - 1)];
        if (p < 1 || static_cast<std::size_t>(p) > keys.size()) return;
    }
    auto pos = [&](int32_t i) -> int32_t& { return positions[static_cast<std::size_t>(i - 1)]; };
    auto key = [&](int32_t i) { return keys[static_cast<std::size_t>(pos(i) - 1)]; };
    const double n = std::abs(static_cast<double>(last) - first + 1);
    // This is the base-2 logarithm of n rounded down: 10 items take 3 passes with gaps 5, 2 and 1.
    // The small addend keeps exact powers such as 8 from falling just below 3. first affects only
    // this pass count; with first = 1 the last gap is 1.
    const int passes = n > 0 ? static_cast<int>(std::trunc(std::log(n) * 1.442695022 + 0.00001)) : 0;
    int32_t gap = last;
    for (int pass = 0; pass < passes; ++pass) {
        gap /= 2;
        if (gap < 1) break;
        for (int32_t j = 1; j <= last - gap; ++j) {
            int32_t i = j;
            // An element moves back in steps of gap until its key is no longer the smaller one.
            // Keys 30, 10, 20 with positions 1, 2, 3 end as positions 2, 3, 1.
            while (i >= 1) {
                const int32_t l = i + gap;
                if (key(l) == key(i)) {
                    repeatedValues = true;
                    // Elements only ever change places, so positions is still a complete
                    // permutation here, though perhaps only partly sorted.
                    return;
                }
                if (key(l) >= key(i)) break;
                std::swap(pos(i), pos(l));
                i -= gap;
            }
        }
    }
}

}  // namespace qv
