/*
 * Runs the PAR/REC reader on header texts built in memory and compares the record, flags,
 * messages, description and file name it leaves behind with expected values. A Slice becomes one
 * image line through v4Line; series, diffusionSeries and lines string such lines together in a
 * chosen order, and general puts the header in front. Each test writes that text into a scratch
 * directory beside a zero-filled REC file whose size matters, because 4 x 3 pixels of 16 bits need
 * 24 bytes per slice. The last test drives the reader's index sort directly, without files.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/ParRecReader.h"
#include "support/HeaderFixtures.h"

namespace qv {
namespace {

using test::Expected;

// Adapts the reader to the signature the fixtures call, so the table, the summary checks and the
// damage sweep all go through the same entry point.
const test::ReaderCall kRead = [](DICOMdata& d, bool& h, bool& i, std::string& s, std::string& f) {
    READ_PAR_DATA(d, h, i, s, f);
};

// The first line is a condition for reading at all: the table case that puts another line before
// it expects a header error. The older-layout case uses this start alone, without the fields of
// general.
const std::string kStart =
    "# === DATA DESCRIPTION FILE ======================================================\n"
    "#\n# CAUTION - Investigational device.\n#\n"
    "# === GENERAL INFORMATION ========================================================\n";

// The text ends where the image lines have to follow. The limits of 10 dynamics and 30 slices stay
// the same even when a test appends only two lines, so the expected dimensions come from the image
// lines and not from here. The repetition time 2000.6 differs on purpose from the 3 s spacing in
// series, which lets a test tell the two sources apart.
std::string general(const std::string& extra = "") {
    return kStart +
           ".    Patient name                       :   Doe^Jane\n"
           ".    Protocol name                      :   FMRI run\n"
           ".    Examination date/time              :   2011.05.02 / 10:00:00\n"
           ".    Acquisition nr                     :   3\n"
           ".    Reconstruction nr                  :   1\n"
           ".    Max. number of dynamics            :   10\n"
           ".    Max. number of slices/locations    :   30\n"
           ".    Repetition time [ms]               :   2000.6\n" +
           extra + "#\n# === IMAGE INFORMATION ===\n#  sl ec dyn ph ty idx ...\n";
}

// The defaults describe one acceptable slice, so a test names only the fields it varies. The order
// of the fields matters: the designated initializers in the case table have to follow the order of
// declaration.
struct Slice {
    int sl = 1, ec = 1, dyn = 1, ph = 1, ty = 0, seq = 0, idx = 0;
    double slope = 1, pixelWidth = 2, time = 0;
    // Diffusion: b factor, b-value number, gradient number and direction.
    double b = 0;
    // The numbers start at 1 and stay there for series that are not diffusion.
    int bNumber = 1, gradient = 1;
    double gx = 0, gy = 0, gz = 0;
};

// One image line of the current layout: bits, matrix, scaling, geometry, time, diffusion.
std::string v4Line(const Slice& s) {
    // std::to_string prints a double with six decimals, so a pixel width of 2 is written as
    // 2.000000.
    auto n = [](double v) { return std::to_string(v); };
    // A line holds 49 numbers that are told apart only by position, so adding or dropping one
    // shifts the meaning of those behind it. The fixed 3.000 and 0.500 are thickness and gap and
    // add up to the 3.5 mm the tests expect.
    return " " + std::to_string(s.sl) + " " + std::to_string(s.ec) + " " + std::to_string(s.dyn) + " " +
           std::to_string(s.ph) + " " + std::to_string(s.ty) + " " + std::to_string(s.seq) + " " +
           std::to_string(s.idx) + " 16 100 4 3 0 " + n(s.slope) +
           " 0.5 100 200 0 0 0 0 0 0 3.000 0.500 0 1 0 2 " + n(s.pixelWidth) + " 2.0 30 " + n(s.time) + " 0 " +
           n(s.b) + " 1 90 0 0 0 0 0 " + std::to_string(s.bNumber) + " " + std::to_string(s.gradient) + " 0 0 " +
           n(s.gx) + " " + n(s.gy) + " " + n(s.gz) + " 0\n";
}

// A diffusion series: `directions` gradients of `slices` slices each, one scaling; the slices
// of each direction in order unless `sliceFastest`.
std::vector<Slice> diffusionSeries(int directions, int slices, bool sliceFastest = false) {
    std::vector<Slice> out;
    // With sliceFastest set, the outer loop runs over the slices, so it is the gradient number
    // that changes from line to line: for 8 directions, the first eight lines are all slice 1.
    // Without it, the first lines are slices 1, 2, 3 and so on of gradient 1.
    for (int outer = 1; outer <= (sliceFastest ? slices : directions); ++outer)
        for (int inner = 1; inner <= (sliceFastest ? directions : slices); ++inner) {
            Slice s;
            s.gradient = sliceFastest ? inner : outer;
            s.sl = sliceFastest ? outer : inner;
            // The REC index equals the position in the list in both orders, so the index alone
            // never reveals which order was chosen.
            s.idx = static_cast<int>(out.size());
            // The dynamic number is left at 1 throughout, so volumes can be told apart only by
            // their diffusion fields.
            s.b = 1000;
            s.bNumber = 2;
            // The components only have to differ between directions; they are not scaled to unit
            // length.
            s.gx = std::cos(s.gradient);
            s.gy = std::sin(s.gradient);
            s.gz = 0.1 * s.gradient;
            out.push_back(s);
        }
    return out;
}

// Slices x dynamics, slice numbers fastest unless `dynamicFastest`; 3 s between dynamics.
std::string series(int slices, int dynamics, bool dynamicFastest = false) {
    std::string out;
    int idx = 0;
    // For 30 slices and 10 dynamics, the plain order writes slices 1 to 30 of dynamic 1 first,
    // while dynamicFastest writes slice 1 of dynamics 1 to 10 first. Only the first order is a
    // stack of whole volumes.
    for (int outer = 1; outer <= (dynamicFastest ? slices : dynamics); ++outer)
        for (int inner = 1; inner <= (dynamicFastest ? dynamics : slices); ++inner) {
            Slice s;
            s.sl = dynamicFastest ? outer : inner;
            s.dyn = dynamicFastest ? inner : outer;
            s.idx = idx++;
            // The time depends on the dynamic alone, so all slices of a volume share it. Ten
            // dynamics run from 0 to 27 s, and 27 / 9 gives the 3 s that the reader reports as
            // 3000 ms.
            s.time = (s.dyn - 1) * 3.0;
            out += v4Line(s);
        }
    return out;
}

std::string lines(const std::vector<Slice>& slices) {
    std::string out;
    for (const Slice& s : slices) out += v4Line(s);
    return out;
}

// One header text, the size of the REC file beside it and the result wanted. The size is separate
// from the text so that a case can make the two disagree.
struct Case {
    std::string label;
    std::string par;
    int64_t recBytes;  // written as "x.rec"; -1 for none
    Expected expected;
};

TEST(ParRecReader, HeadersFromTableFillTheRecord) {
    const std::string notConvertible = "read_PAR_data: This software can not convert this Philips data:\r";
    // Accepted cases expect the file name to move on to x.rec, while the refused dynamic-fastest
    // case keeps x.PAR. With 31 lines over 30 slice numbers, the division leaves one volume and a
    // warning. Two echoes of one slice count as two volumes. Two slices need 48 bytes, so 47 is
    // refused. In the older layout, 5 x 6 pixels of 8 bits make 30 bytes, and thickness 4 plus gap
    // 1 gives 5 mm.
    const std::vector<Case> cases = {
        {"30 slices, 10 dynamics, slice-fastest: TR from the scan times", general() + series(30, 10), 4 * 3 * 2 * 300,
         {.dim = {{4, 3, 30, 10}}, .mm = {{2, 2, 3.5}}, .bits = 16, .littleEndian = 1, .output = "",
          .fileNameEnd = "/x.rec"}},
        {"the same stored dynamic-fastest", general() + series(30, 10, true), 4 * 3 * 2 * 300,
         {.imageFormatOk = false,
          .output = notConvertible +
                    " Slices not saved sequentially [using Vistrel's 'Philips PAR to Analyze' command may solve "
                    "this]\r\n",
          .fileNameEnd = "/x.PAR"}},
        {"varying slope and pixel width are two problems",
         general() + lines({{.sl = 1, .idx = 0}, {.sl = 2, .idx = 1, .slope = 2, .pixelWidth = 3}}), 48,
         {.imageFormatOk = false,
          .output = notConvertible +
                    " Differing intensity slope/intercept [using Vistrel's 'Philips PAR to Analyze' command may "
                    "solve this]\r Multiple/varying slice dimensions\r\n"}},
        {"31 lines over 30 slice numbers",
         general() + series(30, 1) + lines({{.sl = 30, .idx = 30}}), 4 * 3 * 2 * 31,
         {.dim = {{4, 3, 30, 1}},
          .output = "read_PAR_data: Total number of slices not divisible by number of slices per volume. "
                    "Reconstruction error?\n"}},
        {"two echoes warn and are accepted",
         general() + lines({{.sl = 1, .ec = 1, .idx = 0}, {.sl = 1, .ec = 2, .idx = 1}}), 48,
         {.dim = {{4, 3, 1, 2}},
          .output = "Warning: note that this image has more than 4 dimensions (multiple Cardiac/Echo/Type/Sequence)\n"}},
        {"older layout: matrix, bits and thickness in the header",
         kStart + ".    Recon resolution (x y)  :   5 6\n.    Image pixel size [8 or 16 bits] :  8\n"
                  ".    Slice thickness [mm] : 4\n.    Slice gap [mm] : 1\n#\n"
                  " 1 1 1 1 0 0 0 0 1.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0.9 0.8 0 0\n",
         30, {.dim = {{5, 6, 1, 1}}, .mm = {{0.9, 0.8, 5}}, .bits = 8, .output = ""}},
        {"8 diffusion directions of 10 slices stored as a plain stack", general() + lines(diffusionSeries(8, 10)),
         4 * 3 * 2 * 80, {.dim = {{4, 3, 10, 8}}, .output = "", .fileNameEnd = "/x.rec"}},
        {"the same with one slice out of REC order",
         general() + lines([] {
             std::vector<Slice> s = diffusionSeries(8, 10);
             // Entries 33 and 34 are slices 4 and 5 of direction 4. Only their REC indices trade
             // places; slice numbers and gradients still run in order, so the index is the only
             // sign of the wrong order.
             std::swap(s[33].idx, s[34].idx);
             return s;
         }()),
         4 * 3 * 2 * 80,
         {.imageFormatOk = false,
          .output = notConvertible +
                    " Slices not saved sequentially [using Vistrel's 'Philips PAR to Analyze' command may solve "
                    "this]\r\n"}},
        {"the same stored direction-fastest", general() + lines(diffusionSeries(8, 10, true)), 4 * 3 * 2 * 80,
         {.imageFormatOk = false,
          .output = notConvertible +
                    " Slices not saved sequentially [using Vistrel's 'Philips PAR to Analyze' command may solve "
                    "this]\r\n"}},
        {"first line not the data description", "# === GENERAL INFORMATION ===\n" + general() + series(1, 1), 24,
         {.hdrOk = false, .imageFormatOk = false, .output = "read_PAR_data: Error reading header\n"}},
        {"no slice lines", general(), 0, {.imageFormatOk = false, .output = ""}},
        {"no REC file", general() + series(2, 1), -1, {.imageFormatOk = false}},
        {"REC file too short", general() + series(2, 1), 47, {.imageFormatOk = false}},
        {"unconvertible number reads as 1", general() + series(2, 1) + ".    Reconstruction nr : 1.2.3\n", 48,
         {.output = "read_PAR_data: Unable to convert the string 1.2.3 to a number\n"}},
    };
    for (const Case& c : cases) {
        // The directory belongs to one case, since an x.rec left by an earlier one would supply
        // the file that the case without a REC file has to miss.
        test::ScratchDir dir;
        const std::string path = dir.write("x.PAR", c.par);
        if (c.recBytes >= 0) dir.writeZeros("x.rec", c.recBytes);
        test::expectOutcome(test::readWith(kRead, path), c.expected, c.label);
    }
}

TEST(ParRecReader, SummaryShowsTheHeaderTrBesideTheMeasuredOne) {
    test::ScratchDir dir;
    dir.writeZeros("x.rec", 4 * 3 * 2 * 300);
    auto r = test::readWith(kRead, dir.write("x.PAR", general() + series(30, 10)));
    // The 3 s between the scan times win over the 2000.6 ms in the header, which appears in the
    // summary as the reported TR, rounded to 2001.
    EXPECT_FLOAT_EQ(r.d.TR, 3000.0f);
    EXPECT_EQ(r.d.PATIENTNAME, "Doe^Jane");
    EXPECT_EQ(r.d.MODALITY, "FMRI run");
    // The acquisition number lands in the series field and the reconstruction number in the
    // acquisition field, so the values 3 and 1 would expose a mix-up.
    EXPECT_EQ(r.d.SERIESNUM, 3);
    EXPECT_EQ(r.d.ACQUNUM, 1);
    // The header text follows the summary in the description. Its first ten characters, "# ===
    // DATA", mark where the summary ends, and only the part before them is compared.
    EXPECT_EQ(r.description.substr(0, r.description.find(kStart.substr(0, 10))),
              "Philips PAR/REC Format\rPatient name:Doe^Jane\rXYZ dim: 4/3/30\rVolumes: 10\r"
              "XYZ mm: 2.000/2.000/3.500\rTR: 3000.000\rReported TR: 2001.000\r\r");

    // One dynamic: the header's TR, rounded.
    r = test::readWith(kRead, dir.write("x.PAR", general() + series(30, 1)));
    // A single dynamic offers no interval between scan times to measure.
    EXPECT_FLOAT_EQ(r.d.TR, 2001.0f);
}

TEST(ParRecReader, TheRecFileIsFoundInTheCaseThatExists) {
    test::ScratchDir dir;
    // Two slices of 24 bytes make the 48 bytes. The extension is upper case here and lower case
    // below, while the header's extension is upper case both times.
    dir.writeZeros("UP.REC", 48);
    test::expectOutcome(test::readWith(kRead, dir.write("UP.PAR", general() + series(2, 1))),
                        {.fileNameEnd = "/UP.REC"}, "upper case");
    dir.writeZeros("scan.rec", 48);
    test::expectOutcome(test::readWith(kRead, dir.write("scan.PAR", general() + series(2, 1))),
                        {.fileNameEnd = "/scan.rec"}, "lower case");
}

TEST(ParRecReader, DamagedHeadersNeverReadOutOfBounds) {
    test::ScratchDir dir;
    // Room for two slices in each of two dynamics, so the undamaged text and its data agree.
    dir.writeZeros("x.rec", 4 * 3 * 2 * 4);
    test::sweepDamagedCopies(dir, "x.PAR", general() + series(2, 2), kRead);
}

TEST(ParRecReader, ShellSortOrdersPositionsByKeyAndStopsAtEqualKeys) {
    struct SortCase {
        std::vector<int32_t> keys;
        std::vector<int32_t> sorted;  // expected positions
        bool repeated;
    };
    // Positions count from 1. For keys 30, 10, 20, 5 the smallest key is at position 4, then come
    // positions 2, 3 and 1. The reversed and already sorted lists cover the two extremes, and the
    // last list holds the key 3 twice.
    const std::vector<SortCase> cases = {
        {{30, 10, 20, 5}, {4, 2, 3, 1}, false},
        {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, false},
        {{8, 7, 6, 5, 4, 3, 2, 1}, {8, 7, 6, 5, 4, 3, 2, 1}, false},
        {{3, 1, 3, 2}, {}, true},
    };
    for (const SortCase& c : cases) {
        std::vector<int32_t> positions;
        for (std::size_t i = 1; i <= c.keys.size(); ++i) positions.push_back(static_cast<int32_t>(i));
        bool repeated = false;
        // The keys are const here, so the sort can only rearrange the positions that refer to
        // them.
        SHELLSORTITEMS(1, static_cast<int32_t>(positions.size()), positions, c.keys, repeated);
        EXPECT_EQ(repeated, c.repeated);
        // After equal keys the sort has stopped early, so the order of the positions means nothing
        // and is not compared.
        if (!c.repeated) {
            EXPECT_EQ(positions, c.sorted);
        }
    }
}

}  // namespace
}  // namespace qv
