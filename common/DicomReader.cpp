/*
 * Reads the header of a medical image file into a DICOMdata record, with an optional text line per
 * element and a result that carries status, message and pixel-data check. readHeader() opens the
 * file, detects its format and hands other formats to their own readers, while DICOM goes to one
 * DicomWalk. The walk repeats element(), which decodes tag, VR and length, lets handle() store the
 * value and lets close() step over what was left unread; valueStart_, eLen_ and remaining_ link
 * the three. The file meta group comes first, then enterDataSet() settles how the data set is
 * encoded. When the walk ends normally, afterWalk() takes the image start from the file position
 * and adjusts byte order and dimensions.
 */
#include "common/DicomReader.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "common/BoundedFile.h"
#include "common/ByteOrder.h"
#include "common/ConsoleDialogs.h"
#include "common/DicomCharacterSet.h"
#include "common/FormatDetection.h"
#include "common/NumberConversion.h"
#include "common/TextHeader.h"

namespace qv {

namespace {

// The group takes the high half, so comparing two combined tags as numbers gives the ascending
// order of DICOM elements. findDescribed() relies on this. (0028,0010) becomes 0x00280010.
constexpr uint32_t tagOf(uint16_t g, uint16_t e) { return (uint32_t(g) << 16) | e; }

// DICOM's mark for a value that is closed by a delimiter instead of a byte count. element() turns
// it into length 0, so that the walk goes on inside the value instead of skipping it.
constexpr uint32_t kUndefinedLength = 0xFFFFFFFFu;
constexpr std::size_t kMaxTextBuf = 33554432;  // cap of the header description text
// An inflated data set is read up to this size: far beyond any header, and bounded.
constexpr std::size_t kMaxInflated = 64u << 20;

// Characters kept by the time reader and the description text (set B).
constexpr bool inTimeSet(uint8_t c) {
    // Neither "." nor ":" belongs to the set, which shapes its two uses: timeValue() turns a
    // decimal point into ":", and the description text shows a colon as ".".
    if (c >= '0' && c <= '9') return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return c == ' ' || c == '+' || c == '-' || c == '/' || c == '\\';
}

// The description text shows a value's bytes of set B as they are and the others as ".".
struct DescriptionMap {
    char to[256];
    // The table is filled at compile time with one entry per byte value, so that skipped values,
    // which may be megabytes long, are mapped by a plain lookup per byte.
    constexpr DescriptionMap() : to() {
        for (int c = 0; c < 256; ++c) to[c] = inTimeSet(uint8_t(c)) ? char(c) : '.';
    }
};
constexpr DescriptionMap kDescriptionMap;

// The backslash that separates DICOM values is not in the set. numbers() and listRule() therefore
// see it as the end of a number.
bool inNumberSet(uint8_t c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e'; }
bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool isLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The list holds two-letter codes with no separator and is stepped by two, so a match cannot
// straddle two codes: "OBOW" contains OB and OW but not BO. A list of odd length would lose its
// last letter.
bool vrIs(uint8_t a, uint8_t b, const char* list) {
    for (const char* p = list; p[0] && p[1]; p += 2)
        if (p[0] == char(a) && p[1] == char(b)) return true;
    return false;
}
// Explicit VRs whose length takes four bytes after two reserved ones.
bool isLongVR(uint8_t a, uint8_t b) { return vrIs(a, b, "OBOWUNSQUTUCURODOFOLOVSVUV"); }
// Explicit VRs whose length takes the two bytes right after the VR. Letters found in neither list
// are taken as no VR at all, and the four bytes then count as an implicit length.
bool isShortVR(uint8_t a, uint8_t b) { return vrIs(a, b, "AEASATCSDADSDTFLFDISLOLTPNSHSLSSSTTMUIULUS"); }

// Swaps the two low bytes and drops the rest: 4096 (0x1000) becomes 16 (0x0010). A value read in
// the wrong byte order is recognised and restored with it.
uint32_t byteSwap16(uint32_t v) { return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF); }

// The record keeps offsets and sizes as signed 32-bit numbers. A larger value is held at
// 2147483647 instead of wrapping round to a negative one.
int32_t fileOffset(uint64_t v) {
    return v > uint64_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(v);
}

// Fills the four digits from the last to the first, so leading zeros stay: 0x0028 gives "0028".
std::string hex4(uint16_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i, v >>= 4) s[i] = digits[v & 15];
    return s;
}

// Rows of the table below must stay in ascending tag order, as they are found by binary search. A
// row out of place could make itself or its neighbours impossible to find.
struct TagDescription {
    uint32_t tag;
    const char* text;
    bool showAsText;  // short values shown as text rather than as numbers
};

// Tags that are only described in the header description text.
constexpr TagDescription kDescribedTags[] = {
    {0x00010010u, "Name", false},
    {0x00011001u, "Elscint info", false},
    {0x00020000u, "File Meta Elements Group Len", false},
    {0x00020001u, "File Meta Info Version", false},
    {0x00020013u, "Implementation Version Name", false},
    {0x00020016u, "Source App Entity Title", false},
    {0x00020100u, "Private Info Creator UID", false},
    {0x00020102u, "Private Info", false},
    {0x00080000u, "Identifying Group Length", false},
    {0x00080001u, "Length to End", false},
    {0x00080005u, "Specific Character Set", false},
    {0x00080010u, "Recognition Code", false},
    {0x00080012u, "Instance Creation Date", false},
    {0x00080013u, "Instance Creation Time", false},
    {0x00080014u, "Instance Creator UID", false},
    {0x00080016u, "SOP Class UID", false},
    {0x00080021u, "Series Date", false},
    {0x00080022u, "Acquisition Date", false},
    {0x00080023u, "Image Date", false},
    {0x00080031u, "Series Time", false},
    {0x00080040u, "Data Set Type", false},
    {0x00080041u, "Data Set Subtype", false},
    {0x00080064u, "Conversion Type", true},
    {0x00080081u, "City Name", false},
    {0x00081010u, "Station Name", false},
    {0x00081040u, "Institutional Dept. Name", false},
    {0x00081050u, "Performing Physician's Name", false},
    {0x00081060u, "Name Phys(s) Read Study", false},
    {0x00081070u, "Operator's Name", true},
    {0x00081080u, "Admitting Diagnosis Description", false},
    {0x00081090u, "Manufacturer's Model Name", true},
    {0x00081140u, "Referenced Image Sequence", false},
    {0x00082120u, "Stage Name", false},
    {0x00082122u, "Stage Number", true},
    {0x00082124u, "Number of Stages", true},
    {0x00082128u, "View Number", true},
    {0x0008212Au, "Number of Views in stage", true},
    {0x00082204u, "Transducer Orientation", false},
    {0x00100000u, "Patient Group Length", false},
    {0x00101005u, "Patient's Birth Name", false},
    {0x00101010u, "Patient Age", false},
    {0x00101030u, "Patient Weight", false},
    {0x001021B0u, "Additional Patient History", false},
    {0x00180000u, "Acquisition Group Length", false},
    {0x00180010u, "Contrast/Bolus Agent", true},
    {0x00180015u, "Body Part Examined", false},
    {0x00180020u, "Scanning Sequence", true},
    {0x00180021u, "Sequence Variant", true},
    {0x00180022u, "Scan Options", false},
    {0x00180023u, "MR Acquisition Type", true},
    {0x00180024u, "Sequence Name", false},
    {0x00180025u, "Angio Flag", true},
    {0x00180030u, "Radionuclide", false},
    {0x00180070u, "Counts Accumulated", true},
    {0x00180071u, "Acquisition Condition", true},
    {0x00180083u, "Number of Averages", true},
    {0x00180084u, "Imaging Frequency", false},
    {0x00180085u, "Imaged Nucleus", true},
    {0x00180086u, "Echo Number", true},
    {0x00180087u, "Magnetic Field Strength", false},
    {0x00180089u, "Number of Phase Encoding Steps", true},
    {0x00180090u, "Data collection diameter", false},
    {0x00180091u, "Echo Train Length", true},
    {0x00180093u, "Percent Sampling", false},
    {0x00180094u, "Percent Phase Field View", false},
    {0x00180095u, "Pixel Bandwidth", false},
    {0x00181000u, "Device Serial Number", true},
    {0x00181020u, "Software Version", true},
    {0x00181040u, "Contrast/Bolus Route", false},
    {0x00181050u, "Spatial Resolution", true},
    {0x00181060u, "Trigger Time", false},
    {0x00181062u, "Nominal Interval", false},
    {0x00181063u, "Frame Time", false},
    {0x00181081u, "Low R-R Value", false},
    {0x00181082u, "High R-R Value", false},
    {0x00181083u, "Intervals Acquired", false},
    {0x00181084u, "Intervals Rejected", false},
    {0x00181088u, "Heart Rate", true},
    {0x00181090u, "Cardiac Number of Images", true},
    {0x00181094u, "Trigger Window", true},
    {0x00181100u, "Reconstruction Diameter", false},
    {0x00181110u, "Distance Source to Detector [mm]", false},
    {0x00181111u, "Distance Source to Patient [mm]", false},
    {0x00181120u, "Gantry/Detector Tilt", false},
    {0x00181130u, "Table Height", false},
    {0x00181140u, "Rotation Direction", false},
    {0x00181149u, "Field of View Dimension[s]", true},
    {0x00181150u, "Exposure Time [ms]", false},
    {0x00181152u, "Acquisition Device Processing Description", false},
    {0x00181155u, "Radiation Setting", false},
    {0x00181160u, "Filter Type", false},
    {0x00181170u, "Generator Power", false},
    {0x00181190u, "Focal Spot[s]", false},
    {0x00181200u, "Date of Last Calibration", false},
    {0x00181201u, "Time of Last Calibration", false},
    {0x00181210u, "Convolution Kernel", false},
    {0x00181250u, "Receiving Coil", true},
    {0x00181251u, "Transmitting Coil", true},
    {0x00181260u, "Plate Type", true},
    {0x00181261u, "Phosphor Type", true},
    {0x00181312u, "Phase Encoding Direction", true},
    {0x00181314u, "Flip Angle", true},
    {0x00181315u, "Variable Flip Angle Flag", true},
    {0x00181316u, "SAR", true},
    {0x00181400u, "Acquisition Device Processing Description", false},
    {0x00181401u, "Acquisition Device Processing Code", true},
    {0x00181402u, "Cassette Orientation", false},
    {0x00181403u, "Cassette Size", false},
    {0x00181500u, "Positioner Motion", false},
    {0x00181510u, "Positioner Primary Angle", false},
    {0x00181511u, "Positioner Secondary Angle", false},
    {0x00185020u, "Processing Function", false},
    {0x00185101u, "View Position", true},
    {0x00186000u, "Sensitivity", true},
    {0x00200000u, "Relationship Group Length", false},
    {0x00200030u, "Image Position", false},
    {0x00200035u, "Image Orientation", false},
    {0x00200050u, "Location", false},
    {0x00200060u, "Laterality", false},
    {0x00200070u, "Image Geometry Type", false},
    {0x00200091u, "Echo Train Length", false},
    {0x00201020u, "Reference", false},
    {0x00201040u, "Position Reference", true},
    {0x00201209u, "Number of Series Related Instances", true},  // how many images a series answer promises
    {0x00203401u, "Modifying Device ID", false},
    {0x00203402u, "Modified Image ID", false},
    {0x00203403u, "Modified Image Date", false},
    {0x00203404u, "Modifying Device Mfg.", false},
    {0x00203405u, "Modified Image Time", false},
    {0x00203406u, "Modified Image Desc.", false},
    {0x00204000u, "Image Comments", false},
    {0x00205000u, "Original Image ID", false},
    {0x00205002u, "Original Image... Nomenclature", false},
    {0x00280000u, "Image Presentation Group Length", false},
    {0x00280005u, "Image Dimensions (ret)", false},
    {0x00280009u, "Frame Increment Pointer", false},
    {0x00280031u, "Zoom Factor", false},
    {0x00280032u, "Zoom Center", false},
    {0x00280034u, "Pixel Aspect Ratio", true},
    {0x00280040u, "Image Format [ret]", false},
    {0x00280050u, "Manipulated Image [ret]", false},
    {0x00280051u, "Corrected Image", false},
    {0x00280060u, "Compression Code [ret]", true},
    {0x00280103u, "Pixel Representation", false},
    {0x00280104u, "Smallest Valid Pixel Value", false},
    {0x00280105u, "Largest Valid Pixel Value", false},
    {0x00280120u, "Pixel Padding Value", false},
    {0x00280200u, "Image Location [ret]", false},
    {0x00281040u, "Pixel Intensity Relationship", true},
    {0x00281054u, "Rescale Type", true},
    {0x00281100u, "Gray Lookup Table [ret]", false},
    {0x00281101u, "Red Palette Descriptor", false},
    {0x00281102u, "Green Palette Descriptor", false},
    {0x00281103u, "Blue Palette Descriptor", false},
    {0x00281199u, "Palette Color Lookup Table UID", false},
    {0x00281200u, "Gray Lookup Data [ret]", false},
    {0x00411015u, "Papyrus Slices", false},
    {0x00540000u, "Nuclear Acquisition Group Length", false},
    {0x00540011u, "Number of Energy Windows", false},
    {0x00540021u, "Number of Detectors", false},
    {0x00540051u, "Number of Rotations", false},
    {0x00540080u, "Slice Vector", false},
    {0x00540081u, "Number of Slices", false},
    {0x00540202u, "Type of Detector Motion", false},
    {0x00540400u, "Image ID", false},
    {0x20100000u, "Film Box Group Length", false},
    {0x20100100u, "Border Density", false},
    {0x7FE00000u, "Pixel Data Group Length", false},
    {0x7FE00010u, "Pixel Data", false},
};

// The groups that the tables name; other groups get the generic descriptions.
bool namedGroup(uint16_t g) {
    // Being listed here means that defaultDescription() answers "?" for an unknown element of the
    // group, instead of the generic names for group lengths, comments and overlays.
    switch (g) {
        case 0x0001: case 0x0002: case 0x0008: case 0x0010: case 0x0018: case 0x0019: case 0x0020: case 0x0021:
        case 0x0028: case 0x0029: case 0x0041: case 0x0043: case 0x0051: case 0x0054: case 0x2001: case 0x2005:
        case 0x2010: case 0x4000: case 0x7FE0: case 0xFFFE: case 0xFFFC: case 0xDDFF:
            return true;
        default:
            return false;
    }
}

// Binary search for the first row not below the tag, followed by a test for equality, since the
// search stops at the next higher row when the tag is missing. The result points into the static
// table or is null.
const TagDescription* findDescribed(uint32_t tag) {
    auto it = std::lower_bound(std::begin(kDescribedTags), std::end(kDescribedTags), tag,
                               [](const TagDescription& d, uint32_t t) { return d.tag < t; });
    return (it != std::end(kDescribedTags) && it->tag == tag) ? it : nullptr;
}

// The order of the tests decides: an exact row wins, then the text group, then the named groups,
// and the generic names come last. So (0009,0000) is "Group Length" but (0019,0000) is "?",
// because 0x0019 is a named group. Overlays are the even groups from 0x6000 to 0x601E.
std::string defaultDescription(uint16_t g, uint16_t e, bool& showAsText) {
    showAsText = false;
    if (const TagDescription* d = findDescribed(tagOf(g, e))) {
        showAsText = d->showAsText;
        return d->text;
    }
    if (g == 0x4000) return "Text";
    if (namedGroup(g)) return "?";
    if (e == 0x0000) return "Group Length";
    if (e == 0x4000) return "Comments";
    if (g >= 0x6000 && g <= 0x601E && (g % 2) == 0) return "Overlay";
    return "?";
}

// The first two numbers of a text value, as the header readers parse them.
struct TwoNumbers {
    // Both numbers stay 1 when nothing is found, which suits factors and spacings. A caller for
    // which 1 would be a wrong answer has to look at the Found flags.
    double first = 1;
    double second = 2;
    bool firstFound = false;   // the first number held a digit and converted
    bool secondFound = false;  // the second likewise
};

}  // namespace

namespace {

// What the walk does after an element: Next goes on, EndUnread stops because bytes are missing,
// and Return stops early with the header already accepted. With the last two, run() leaves without
// calling afterWalk().
enum class Step { Next, EndUnread, Return };
// Outcome of reading a binary value. Short means that the element is too small for the type:
// nothing was consumed, the field keeps its value and close() skips the element. Eof means that
// the file ended first.
enum class Got { Ok, Short, Eof };

// Grouped by how the elements are encoded, not by how the pixels are packed. None stands for a
// missing or empty UID, and Other for one outside the known set.
enum class SyntaxKind { None, ImplicitLittle, ExplicitLittle, ExplicitBig, Deflated, GeImplicit, Other };

// The exact UIDs have to be tested before the prefix, as the big-endian and deflated ones begin
// with it too and would otherwise count as explicit little-endian. Plain "1.2.840.10008.1.2" lacks
// the final dot of the prefix and needs its own test. "1.2.840.10008.1.2.4.70" falls through to
// the prefix.
SyntaxKind classifySyntax(const std::string& uid) {
    if (uid.empty()) return SyntaxKind::None;
    if (uid == "1.2.840.10008.1.2") return SyntaxKind::ImplicitLittle;
    if (uid == "1.2.840.10008.1.2.1") return SyntaxKind::ExplicitLittle;
    if (uid == "1.2.840.10008.1.2.2") return SyntaxKind::ExplicitBig;
    if (uid == "1.2.840.10008.1.2.1.99") return SyntaxKind::Deflated;
    if (uid == "1.2.840.113619.5.2") return SyntaxKind::GeImplicit;
    // Every other standard syntax (the encapsulated ones) is explicit little-endian.
    if (uid.rfind("1.2.840.10008.1.2.", 0) == 0) return SyntaxKind::ExplicitLittle;
    // enterDataSet() treats this like a missing UID and lets the first element of the data set
    // tell the encoding.
    return SyntaxKind::Other;
}

// The part of the caller's switches that the walk needs. DicomWalk keeps a reference to it, so it
// must outlive the walk.
struct Switches {
    bool jpegTables;
    bool verbose;
    bool colorTables;
};

// State of one pass over one file, made anew for each read. The file, record, result, flags and
// text are references into readHeader() and its caller. When a handler starts, the file stands at
// valueStart_ and both eLen_ and remaining_ hold the value's length. A handler either leaves all
// this alone, so that close() skips the value, or takes the value through consume(), which zeroes
// both lengths.
class DicomWalk {
public:
    DicomWalk(BoundedFile& f, DICOMdata& d, DicomReadResult& r, const Switches& sw, const DicomReadOptions& opt,
              bool& hdrOk, bool& imgOk, std::string& dyn)
        : f_(f), d_(d), r_(r), sw_(sw), opt_(opt), hdrOk_(hdrOk), imgOk_(imgOk), dyn_(dyn) {}

    void run(uint64_t start);

private:
    // The byte order lives in the record itself, so changing LITTLE_ENDIAN_ in the middle of the
    // walk takes effect with the next read.
    bool little() const { return d_.LITTLE_ENDIAN_ == 1; }
    // Byte order may be guessed from the data as long as no transfer syntax has settled it and the
    // file meta group, which has a fixed form, is behind.
    bool guessing() const { return !tsFixed_ && !metaMode_; }
    bool manager() const { return opt_.variant == DicomReaderVariant::Manager; }
    // Set by transferSyntax() before the pixel data is met. It decides whether the pixel data
    // element ends the walk or opens a run of fragments.
    bool compressed() const { return d_.RUNLENGTHENCODING || d_.JPEGLOSSLESSCPT || d_.JPEGLOSSYCPT; }

    void say(const std::string& text) { SHOWMESSAGE(text); }
    // An empty description_ tells close() to look the tag up in the table, so a handler without a
    // describe() call gets the table's text.
    void describe(std::string text) {
        if (sw_.verbose) description_ = std::move(text);
    }

    // On failure neither v nor the position changes, as the bytes are looked at before they are
    // skipped.
    bool read16(uint16_t& v) {
        const uint8_t* p = f_.peek(2);
        if (!p) return false;
        v = loadValue<uint16_t>(p, little());
        return f_.skip(2);
    }
    bool read32(uint32_t& v) {
        const uint8_t* p = f_.peek(4);
        if (!p) return false;
        v = loadValue<uint32_t>(p, little());
        return f_.skip(4);
    }

    Step element();
    Step handle();
    Step close();
    bool enterDataSet();
    bool inflateRest();
    void afterWalk();
    bool checking() const { return opt_.checkPixelData; }
    PixelDataExtent valueExtent(uint64_t at, bool undefined, uint32_t len);
    PixelDataExtent extentFrom(uint64_t at);

    // Value forms. The position is at the value's start when a handler runs.
    std::string rawValue();
    std::string textValue();
    std::string decodedValue(DicomTextKind kind);
    void readCharacterSet();
    const SpecificCharacterSet& currentCharacterSet() const;
    std::string uidValue();
    std::string timeValue();
    void intValue(int32_t& field);
    bool numbers(TwoNumbers& out, bool geForm = false);
    void windowValue(int32_t& field, const TwoNumbers& value, const char* name);
    bool firstNumber(double& field);
    bool firstNumber(float& field);
    Got word(uint32_t& v);
    Got long32(uint32_t& v);
    Got float32(float& v);
    Got float64(double& v, uint64_t at);
    bool wordList(std::vector<uint16_t>& words);
    bool consume();
    // Running out of file ends the walk, while a value that is too short does not: it is still
    // unread and close() steps over it.
    Step fixedRead(Got g) { return g == Got::Eof ? Step::EndUnread : Step::Next; }
    void manufacturerRule();
    void matrixRule(const std::vector<uint16_t>& words);
    void listRule(double* entries, int count);
    void bitsAllocated(uint32_t n);
    void bitsStored(uint32_t n);
    Step transferSyntax();
    Step item();
    Step colourTable(std::vector<uint8_t>& table);
    std::string skippedValueText(uint64_t at, uint32_t len);
    void appendLine();

    BoundedFile& f_;
    DICOMdata& d_;
    DicomReadResult& r_;
    const Switches& sw_;
    const DicomReadOptions& opt_;
    bool& hdrOk_;
    bool& imgOk_;
    std::string& dyn_;
    // The record as it stood when the latest item was met. Nested images, such as icons, overwrite
    // the same fields as the main image, and this copy brings the main image back.
    DICOMdata backup_;

    // Walk state, fresh for every call.
    uint16_t group_ = 0, elementNo_ = 0;
    // Offset of the current tag, used in messages and to tell whether the file ended exactly
    // between two elements.
    uint64_t elementStart_ = 0;
    // Tells the two kinds of ending apart: false while the element header is being read, true once
    // tag and length are known and just the value can be missing.
    bool tagRead_ = false;
    uint64_t valueStart_ = 0;
    // Bytes that close() still has to skip. Handlers may change it, as the pixel data case does
    // when it sets it to 0 to keep the file at the first pixel.
    uint32_t eLen_ = 0;
    // Set together with eLen_ and cleared by consume(). Zero tells close() that the value is empty
    // or already taken.
    uint32_t remaining_ = 0;
    bool explicitVR_ = false;
    // True until the first element has been decoded. The guesses about VR form and byte order are
    // made while it holds, and enterDataSet() sets it again when the syntax is unknown.
    bool firstOne_ = true;
    // Asks run() to stop after the current element. close() then leaves the position where the
    // handler put it.
    bool timeToQuit_ = false;
    // Byte order of the pixels according to the transfer syntax, kept apart from the order in
    // which the header is read. afterWalk() copies it into the record once no more elements have
    // to be decoded.
    bool bigSet_ = false, big_ = false;
    // Lengths count with their low 16 bits alone; set for one private transfer syntax.
    bool geLengths_ = false;
    // A bit depth made sense just with its bytes swapped, so afterWalk() swaps the image
    // dimensions, samples and bit depths read the same way.
    bool byteSwapped_ = false;
    // A Transfer Syntax element was met, whatever it held. afterWalk() leaves the pixel spacing of
    // a mosaic alone in that case.
    bool syntaxReported_ = false;
    // The next fragment is the first item of the encapsulated pixel data, which in DICOM is the
    // offset table and not image data.
    bool firstFragment_ = true;
    // Width of one tile of a mosaic image. Values of 0 and 1 mean that there is no mosaic.
    int32_t matrixSize_ = 0;
    // Fragments entered in the position and size tables so far. tableEntries_ below is their
    // limit, taken from the frame count at the first one.
    int32_t frameCount_ = 0;
    int64_t tableEntries_ = 0;
    std::string description_, valueText_;
    bool showAsText_ = false;
    // The handler has set the text but left the value unread, so close() must not replace the text
    // with the value's bytes.
    bool fixedValueText_ = false;
    // Bit depths can turn up again in nested images, and these flags hold each message to one
    // showing per walk.
    bool allocMessageShown_ = false, storedMessageShown_ = false;
    bool textCapped_ = false;
    // The file meta group is explicit little-endian whatever follows; the data set's
    // form and byte order then come from its transfer syntax when that is known.
    bool metaMode_ = false;
    // The transfer syntax has settled VR form and byte order. From then on the data is not used to
    // guess either.
    bool tsFixed_ = false;
    std::string syntaxUid_;
    bool deflated_ = false;
    // Items count as compressed fragments only inside encapsulated pixel data.
    bool inFragments_ = false;
    // For the pixel-data check: the current element's length was undefined; the depth of
    // entered sequences and items; a length was cut to its low 16 bits; the deflated
    // stream ended inside the file.
    bool undefinedLength_ = false;
    int nesting_ = 0;
    bool lengthCut_ = false;
    bool streamWhole_ = true;
    // The inflated copy stopped at kMaxInflated before the stream did, so an end of data found in
    // the copy says nothing about the file.
    bool inflatedCapped_ = false;
    // (0008,0005) holds for its own data set: an item's own one ends with the item. The sets
    // met so far by the depth they were met at, innermost last.
    struct CharacterSetLevel {
        int depth;
        SpecificCharacterSet set;
    };
    // A stack with rising depths: a new set replaces one of the same depth, and element() removes
    // the deeper ones when a sequence or item closes. The last entry is therefore the one in
    // force.
    std::vector<CharacterSetLevel> characterSets_;

public:
    bool deflated() const { return deflated_; }
    bool streamWhole() const { return streamWhole_; }
    bool inflatedCapped() const { return inflatedCapped_; }
};

// Copies the value and leaves the file position where it was, so that close() can still skip it.
// If the value runs past the end, the copy holds the bytes that are there. When peek() cannot
// supply the bytes they are read and the position is set back, and a failed read gives an empty
// string.
std::string DicomWalk::rawValue() {
    uint64_t at = f_.position();
    std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(eLen_, f_.remaining()));
    std::string s(n, '\0');
    if (n == 0) return s;
    if (const uint8_t* p = f_.peek(n)) {
        std::memcpy(s.data(), p, n);
    } else {
        if (!f_.read(s.data(), n)) s.clear();
        f_.seek(at);
    }
    return s;
}

// Bytes that are not text become blanks one for one, so the length stays and padding is kept. The
// value is not consumed: the element is skipped by close(), which also makes its line for the
// description.
std::string DicomWalk::textValue() {
    std::string s = rawValue();
    for (char& c : s)
        if (!isDicomTextByte(uint8_t(c))) c = ' ';
    showAsText_ = true;
    return s;
}

// A PN, LO, SH, ST, LT or UT value in UTF-8.
std::string DicomWalk::decodedValue(DicomTextKind kind) {
    // The character set has to be known by now. Ascending tag order sees to that, since
    // (0008,0005) comes before the texts decoded here.
    showAsText_ = true;
    return decodeDicomText(rawValue(), currentCharacterSet(), kind);
}

// (0008,0005): the character sets of the texts that follow in its data set.
void DicomWalk::readCharacterSet() {
    // Like the text readers, this leaves the value for close() to skip. Unusable bytes become
    // blanks and the trailing ones are trimmed before the set is interpreted.
    std::string value = rawValue();
    for (char& c : value)
        if (!isDicomTextByte(uint8_t(c))) c = ' ';
    while (!value.empty() && value.back() == ' ') value.pop_back();
    // The record describes the main data set, so a set found inside a nested item is used for
    // decoding there but not stored.
    if (nesting_ == 0) d_.characterSet = value;
    // A second (0008,0005) at the same depth takes the place of the first. Without this the depths
    // on the stack would no longer rise strictly.
    if (!characterSets_.empty() && characterSets_.back().depth == nesting_) characterSets_.pop_back();
    characterSets_.push_back({nesting_, SpecificCharacterSet(value)});
}

// The static object lets a reference be returned even when no set has been met. A reference to a
// stack entry holds until the stack next changes.
const SpecificCharacterSet& DicomWalk::currentCharacterSet() const {
    static const SpecificCharacterSet kNone;
    return characterSets_.empty() ? kNone : characterSets_.back().set;
}

// Trimming has to come before the replacement, or the pad would turn into a final dot. "1.2.3"
// with one pad byte stays "1.2.3", while a blank in the middle becomes ".".
std::string DicomWalk::uidValue() {
    std::string s = textValue();
    // The NUL (or blank) that pads a UID of odd length is no part of it.
    while (!s.empty() && s.back() == ' ') s.pop_back();
    std::replace(s.begin(), s.end(), ' ', '.');
    return s;
}

// Bytes outside the set become ":" except for the last one, which is taken as padding and becomes
// a blank. "101530.25" turns into "101530:25".
std::string DicomWalk::timeValue() {
    std::string s = rawValue();
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!inTimeSet(uint8_t(s[i]))) s[i] = (i + 1 == s.size()) ? ' ' : ':';
    showAsText_ = true;
    return s;
}

// Moves past a value that a handler read; a value that runs past the end of the file
// ends the walk.
bool DicomWalk::consume() {
    // The new position is counted from valueStart_, not from where the handler stopped, so a
    // handler may read just part of a value. The text is cleared here too, which is why callers
    // set valueText_ after this call. If the value passes the end of the file, nothing is changed
    // and the caller gets false.
    if (!f_.contains(valueStart_, eLen_)) return false;
    f_.seek(valueStart_ + eLen_);
    valueText_.clear();
    eLen_ = remaining_ = 0;
    return true;
}

// Keeps digits and signs and drops the rest, so " 12 " is read as 12. If the remainder is no
// 32-bit number, as with a blank value, the field keeps what it had.
void DicomWalk::intValue(int32_t& field) {
    if (!f_.contains(valueStart_, eLen_)) return;  // nothing read, left to the close
    std::string raw = rawValue(), kept;
    for (char c : raw)
        if (isDigit(uint8_t(c)) || c == '+' || c == '-') kept += c;
    if (auto v = parseInt32(kept)) field = *v;
    consume();
    valueText_ = kept;
}

// A window value with no number in it ("nan", "inf") would read as the default number 1, a
// window that draws everything white; one beyond 32 bits as nothing. Either keeps the field's
// 0, which every picture shows as the default window, and the console says so.
void DicomWalk::windowValue(int32_t& field, const TwoNumbers& value, const char* name) {
    // firstFound has to be tested as well, since value.first holds a usable-looking 1 when the
    // text had no number.
    const std::optional<int32_t> whole = value.firstFound ? roundToInt<int32_t>(value.first) : std::nullopt;
    if (whole) {
        field = *whole;
        return;
    }
    say(std::string("The ") + name + " of this file is not a finite number: the default window 250/500 is used.");
}

// The first two numbers of a text value; false when the value runs past the end.
bool DicomWalk::numbers(TwoNumbers& out, bool geForm) {
    // Characters that cannot belong to a number become blanks, then two blank-separated numbers
    // are picked out. "0.5\0.75" becomes "0.5 0.75" and gives 0.5 and 0.75. A value without digits
    // is not an error: the result is true with both Found flags false. The callers stop the walk
    // on false, which means missing bytes.
    out = TwoNumbers{};
    if (eLen_ == 0) return true;
    if (!f_.contains(valueStart_, eLen_)) return false;
    std::string text = rawValue();
    consume();
    for (char& c : text)
        if (!inNumberSet(uint8_t(c))) c = ' ';
    valueText_ = text;
    std::size_t i = 0, n = text.size();
    std::string first;
    bool digit = false;
    // Runs up to and including the first digit. Blanks before it are passed over, so a sign set
    // apart from its number still counts: "- 5" gives "-5".
    while (i < n && !digit) {
        char c = text[i++];
        if (c == ' ') continue;
        first += c;
        digit = isDigit(uint8_t(c));
    }
    // A blank value, or words such as "nan", whose letters were blanked above, leaves through here
    // with the defaults.
    if (!digit) return true;
    while (i < n && text[i] != ' ') first += (text[i] == 'E') ? 'e' : text[i], ++i;
    // Ten characters mark the form with the billion added: "1000000800" loses its leading 1 and is
    // read as 800. A shorter text such as "800" is a plain number and stays.
    if (geForm && first.size() == 10) first.erase(0, 1);  // GE writes 10^9 + b
    if (auto v = parseDouble(first)) {
        out.first = *v;
        out.firstFound = true;
    } else {
        // A text with a digit may still be no number, for example one with two signs. The default
        // 1 stays and the second number is still looked for.
        say("Unable to convert the string " + first + " to a real number");
    }
    std::string second;
    digit = false;
    // The same scan as for the first number: blanks are passed over until a digit has been seen,
    // and the next blank then ends the number. Further numbers in the value are ignored.
    for (; i < n; ++i) {
        char c = text[i];
        if (c == ' ') {
            if (digit) break;
            continue;
        }
        second += c;
        if (isDigit(uint8_t(c))) digit = true;
    }
    if (!digit) return true;
    if (auto v = parseDouble(second)) {
        out.second = *v;
        out.secondFound = true;
    } else {
        say("Unable to convert the string " + second + " to a real number");
    }
    return true;
}

// Writes the default 1 when the value is empty or has no number. The field stays as it was just
// when the value runs past the end of the file.
bool DicomWalk::firstNumber(double& field) {
    TwoNumbers n;
    if (!numbers(n)) return false;
    field = n.first;
    return true;
}

// Goes through the double version and narrows afterwards, leaving the field untouched on failure.
bool DicomWalk::firstNumber(float& field) {
    double v = field;
    if (!firstNumber(v)) return false;
    field = static_cast<float>(v);
    return true;
}

// Reads the first two bytes in the current byte order and passes over the rest of the value, so a
// longer element still leaves the file at the next tag. A value under two bytes is reported as
// Short before anything is read.
Got DicomWalk::word(uint32_t& v) {
    if (eLen_ < 2) return Got::Short;
    uint16_t w;
    if (!read16(w)) return Got::Eof;
    v = w;
    valueText_ = std::to_string(w);
    if (!consume()) return Got::Eof;
    // Needed again, because consume() has cleared the text set above.
    valueText_ = std::to_string(w);
    return Got::Ok;
}

Got DicomWalk::long32(uint32_t& v) {
    if (eLen_ < 4) return Got::Short;
    if (!read32(v)) return Got::Eof;
    if (!consume()) return Got::Eof;
    valueText_ = std::to_string(v);
    return Got::Ok;
}

// Takes the bits through long32(), which deals with byte order, length and position. They are
// copied rather than converted, since the 32-bit number is the float's own pattern.
Got DicomWalk::float32(float& v) {
    uint32_t bits;
    Got g = long32(bits);
    if (g != Got::Ok) return g;
    std::memcpy(&v, &bits, 4);
    valueText_ = formatGeneral(v);
    return Got::Ok;
}

// Reads at an absolute offset and neither consumes the value nor checks its length. The caller
// tests the length beforehand and calls consume() after the last number.
Got DicomWalk::float64(double& v, uint64_t at) {
    if (!f_.seek(at)) return Got::Eof;
    const uint8_t* p = f_.peek(8);
    if (!p) return Got::Eof;
    uint64_t bits = loadValue<uint64_t>(p, little());
    std::memcpy(&v, &bits, 8);
    return Got::Ok;
}

// An odd last byte is no word: a length of 9 gives four words, and consume() passes over the ninth
// byte.
bool DicomWalk::wordList(std::vector<uint16_t>& words) {
    if (!f_.contains(valueStart_, eLen_)) return false;
    words.clear();
    const std::size_t count = eLen_ / 2;
    // The first allocation is held to 65536 words whatever length the element states. A longer
    // list that is really in the file grows as it is read.
    words.reserve(std::min<std::size_t>(count, 65536));
    for (std::size_t i = 0; i < count; ++i) {
        uint16_t w;
        if (!read16(w)) return false;
        words.push_back(w);
    }
    return consume();
}

// Later handlers choose private tags by the name stored here. This works because (0008,0070) comes
// before those groups in tag order.
void DicomWalk::manufacturerRule() {
    std::string raw = rawValue();
    std::string word;
    // Collects letters from the end towards the start, joining words across blanks and stopping at
    // the first other character. A name of three words thus becomes one upper-case word that
    // starts with the maker's letters, which is what the prefix tests below compare.
    for (std::size_t i = raw.size(); i-- > 0;) {
        uint8_t c = uint8_t(raw[i]);
        if (c == ' ') continue;
        if (!isLetter(c)) break;
        word.insert(word.begin(), upperAscii(char(c)));
    }
    showAsText_ = true;
    valueText_ = textValue();
    // With fewer than four letters there is too little to go by, and MANUFACTURER keeps its value.
    // The same holds for a prefix that is not listed.
    if (word.size() >= 4) {
        if (word.rfind("PHI", 0) == 0) d_.MANUFACTURER = "PHILIPS";
        else if (word.rfind("BRU", 0) == 0) d_.MANUFACTURER = "BRUCKER";
        else if (word.rfind("GE", 0) == 0) d_.MANUFACTURER = "GEMS";
        else if (word.rfind("SIE", 0) == 0) d_.MANUFACTURER = "SIEMENS";
        else if (word.rfind("TOS", 0) == 0) d_.MANUFACTURER = "TOSHIBA";
        else if (word.rfind("MAR", 0) == 0) d_.MANUFACTURER = "MARVOLT";
    }
    // The text has to be taken before consume(), which clears valueText_ and sets the length to 0,
    // and put back after it.
    std::string text = valueText_;
    consume();
    valueText_ = text;
}

// The words are joined for the description and the numbers are then read back out of that text
// into entries 1 to 4. The words 256, 0, 0 and 256 give "256, 0, 0, 256" and fill entries 1, 2, 3
// and 4 in this order. An empty list has no digits to convert and leaves the matrix unchanged.
void DicomWalk::matrixRule(const std::vector<uint16_t>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) text += ", ";
        text += std::to_string(words[i]);
    }
    valueText_ = text;
    std::string piece;
    std::size_t entry = 1;
    auto store = [&] {
        if (auto v = parseInt32(piece)) d_.ACQMATRIX[entry] = *v;
    };
    for (char c : text) {
        if (c == ',' && entry < 4) {
            store();
            ++entry;
            piece.clear();
        } else if (isDigit(uint8_t(c))) {
            piece += c;
        }
    }
    store();
}

// Reads up to count numbers separated by characters outside the number set. "-120.5\30\12.25"
// stores -120.5, 30 and 12.25 in entries 0 to 2. Blanks are dropped and do not separate. A part
// that does not convert leaves its entry as it was. The value is not consumed, so close() skips
// it.
void DicomWalk::listRule(double* entries, int count) {
    std::string raw = rawValue();
    showAsText_ = true;
    valueText_ = raw;
    int current = 0;
    std::string collected;
    auto convert = [&] {
        if (auto v = parseDouble(collected)) entries[current] = *v;
    };
    for (char ch : raw) {
        uint8_t c = uint8_t(ch);
        if (c == ' ') continue;
        if (inNumberSet(c)) {
            collected += ch;
            continue;
        }
        convert();
        if (current < count - 1) {
            ++current;
            collected.clear();
        }
    }
    // The last number has no separator after it and is stored here.
    convert();
}

// Accepts 8, 12 and 16 bits as they are and reads 24 as three samples of 8. Other numbers are
// tried with their bytes swapped, and if that fails the image is marked unusable while the header
// walk goes on.
void DicomWalk::bitsAllocated(uint32_t n) {
    uint32_t swapped = byteSwap16(n);
    if (n == 8 || n == 12 || n == 16) {
        d_.ALLOCBITS_PER_PIXEL = int32_t(n);
    } else if (n == 24) {
        d_.SAMPLESPERPIXEL = 3;
        d_.ALLOCBITS_PER_PIXEL = 8;
    } else if (swapped == 8 || swapped == 12 || swapped == 16 || swapped == 24) {
        // Stored unswapped on purpose, since afterWalk() swaps this field with the others. 4096
        // stays 4096 here and becomes 16 at the end; swapping it now would undo that.
        d_.ALLOCBITS_PER_PIXEL = int32_t(n);
        byteSwapped_ = true;
    } else {
        if (imgOk_ && !allocMessageShown_) {
            say("This software only reads 8, 12 and 16 bit DICOM files. This file allocates " + std::to_string(n) +
                " bits per voxel.");
            allocMessageShown_ = true;
        }
        imgOk_ = false;
    }
}

// Rounds the stored bits up to a whole size: 12 becomes 16, and 17 to 24 become 24 with three
// samples per pixel. As in bitsAllocated(), a number that makes sense just when swapped is kept
// raw until afterWalk(): 3072 (0x0C00) turns into 12 there.
void DicomWalk::bitsStored(uint32_t n) {
    uint32_t swapped = byteSwap16(n);
    if (n <= 8) {
        d_.STOREDBITS_PER_PIXEL = 8;
    } else if (n <= 16) {
        d_.STOREDBITS_PER_PIXEL = 16;
    } else if (n <= 24) {
        d_.STOREDBITS_PER_PIXEL = 24;
        d_.SAMPLESPERPIXEL = 3;
    } else if (swapped == 8 || swapped == 12 || swapped == 16) {
        d_.STOREDBITS_PER_PIXEL = int32_t(n);
        byteSwapped_ = true;
    } else {
        if (imgOk_ && !storedMessageShown_) {
            say("This software can only read 8, 12 and 16 bit DICOM files. This file stores " + std::to_string(n) +
                " bits per voxel.");
            storedMessageShown_ = true;
        }
        d_.STOREDBITS_PER_PIXEL = int32_t(n);
        imgOk_ = false;
    }
}

// The value is kept in two forms. The text, with odd bytes shown as ".", goes to the description
// and is tested by position below; the UID without its pad goes to enterDataSet(). The flags for
// packed pixels and pixel byte order are set here, while the encoding of the data set is settled
// later.
Step DicomWalk::transferSyntax() {
    describe("Transfer Syntax UID");
    syntaxReported_ = true;
    if (!f_.contains(valueStart_, eLen_)) return Step::EndUnread;
    std::string raw = rawValue();
    consume();
    std::string text = raw;
    for (char& c : text) {
        uint8_t u = uint8_t(c);
        if (!(u == ' ' || u == '+' || u == '-' || isDigit(u) || isLetter(u))) c = '.';
    }
    valueText_ = text;
    showAsText_ = true;
    // The syntax as a UID, without its pad, to tell the data set's encoding.
    std::string uid = raw;
    while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' ')) uid.pop_back();
    syntaxUid_ = uid;
    // Under this syntax lengths use 16 bits and the pixels are big-endian, while enterDataSet()
    // still reads the header as implicit little-endian. This is why the pixel order is kept in
    // big_ and not set at once.
    if (text == "1.2.840.113619.5.2") {
        geLengths_ = bigSet_ = big_ = true;
    } else if (text.size() > 18) {
        // "1.2.840.10008.1.2." has 18 characters, so index 18 is the first one that tells the
        // standard syntaxes apart. The implicit UID has 17, or 18 with its pad, and never gets
        // this far.
        switch (text[18]) {
            case '1':
                bigSet_ = true;
                explicitVR_ = true;
                big_ = false;
                break;
            case '2':
                bigSet_ = true;
                explicitVR_ = true;
                big_ = true;
                break;
            case '4':
                // A complete JPEG UID has 22 characters, such as "1.2.840.10008.1.2.4.70". A
                // shorter one lacks the two digits that are read below.
                if (text.size() < 22) {
                    say("Unknown Transfer Syntax: JPEG?");
                    imgOk_ = false;
                } else if (!sw_.jpegTables) {
                    // A caller that did not ask for the JPEG tables gets the header with the image
                    // marked as not usable.
                    imgOk_ = false;
                } else {
                    // The two digits at index 20 name the process: 57 and 70 set the lossless
                    // flag, and other numbers, or text that is no number, set the lossy one.
                    const int32_t kind = parseInt32(text.substr(20, 2)).value_or(0);
                    if (kind == 57 || kind == 70) d_.JPEGLOSSLESSCPT = true;
                    else d_.JPEGLOSSYCPT = true;
                }
                break;
            case '5':
                d_.RUNLENGTHENCODING = true;
                break;
            default:
                say(std::string("Unable to extract unknown data type: ") + text[18]);
                imgOk_ = false;
                break;
        }
    }
    return Step::Next;
}

// Reads a palette of 16-bit entries, keeps the high byte of each and stores them in reverse. With
// 256 entries the first word goes to index 255, and 0xFF00 is stored as 255.
Step DicomWalk::colourTable(std::vector<uint8_t>& table) {
    if (!f_.contains(valueStart_, eLen_)) return Step::EndUnread;
    fixedValueText_ = true;
    valueText_ = "Custom";
    // The value is left unread for close() to skip. fixedValueText_ keeps "Custom" from being
    // replaced by the palette bytes.
    if (!sw_.colorTables) return Step::Next;
    const std::size_t n = eLen_ / 2;
    table.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        uint16_t w;
        if (!read16(w)) return Step::EndUnread;
        table[n - 1 - i] = uint8_t(w >> 8);
    }
    if (!consume()) return Step::EndUnread;
    valueText_ = "Custom";
    return Step::Next;
}

// Handles an item tag. Outside encapsulated pixel data it just takes a copy of the record; inside,
// it also notes where the compressed image lies. The item's bytes are left for close() to skip if
// its length is defined, and are walked element by element if it was undefined.
Step DicomWalk::item() {
    const uint64_t off = valueStart_;
    const uint32_t len = eLen_;
    const bool within = f_.contains(off, len);
    if (inFragments_) {
        // The first item is passed over as the offset table, and fragments of up to 1024 bytes as
        // too small for an image.
        if (sw_.jpegTables && compressed() && !firstFragment_ && len > 1024 && within) {
            // The limit is taken once, when the first fragment is recorded, and is at least 1, so
            // that a file without a frame count still gets one entry.
            if (tableEntries_ == 0) tableEntries_ = std::max<int32_t>(d_.XYZDIM[3], 1);
            if (frameCount_ < tableEntries_) {
                ++frameCount_;
                r_.GECATJPEG_POS_TABLE.push_back(fileOffset(off));
                r_.GECATJPEG_SIZE_TABLE.push_back(fileOffset(len));
            }
        }
        if (d_.COMPRESSOFFSET == 0 && within && len > 1024) {
            d_.COMPRESSOFFSET = fileOffset(off);
            d_.COMPRESSSZ = fileOffset(len);
        }
        // The offset table has set the offset by the time the first image fragment comes, so the
        // test on a zero offset above fails for it. This test on the size catches it instead.
        if (len > 1024 && d_.COMPRESSSZ == 0) {
            d_.COMPRESSSZ = fileOffset(len);
            d_.COMPRESSOFFSET = fileOffset(off);
        }
        // Apart from run-length data, the offset moves to a larger fragment. With an empty offset
        // table, then 50000 bytes and then 60000 bytes, the offset goes from the table to the
        // second item and then to the third, and the size ends at 60000. Run-length data keeps its
        // offset while the size may still grow.
        if (firstFragment_ || (int64_t(d_.COMPRESSSZ) < int64_t(len) && !d_.RUNLENGTHENCODING))
            d_.COMPRESSOFFSET = fileOffset(off);
        if (int64_t(d_.COMPRESSSZ) < int64_t(len) && len > 1024) d_.COMPRESSSZ = fileOffset(len);
        firstFragment_ = false;
        // Nothing can follow an item that reaches the end of the file, so the walk ends here
        // instead of failing on the next tag.
        if (off + len >= f_.size()) timeToQuit_ = true;
    }
    // Taken before the item's elements can overwrite the record, so that the main image can be
    // restored after a nested one.
    backup_ = d_;
    if (sw_.verbose) describe("Image Fragment [" + std::to_string(off) + "]");
    fixedValueText_ = true;
    valueText_ = std::to_string(len);
    return Step::Next;
}

// Stores the value of one element according to its tag. Most cases that break without reading, and
// tags that are not listed, leave the value to close(). Cases that return EndUnread have found the
// value running past the end of the file. Several cases depend on fields set by lower tags, and
// thus on the ascending order of elements.
Step DicomWalk::handle() {
    const uint32_t tag = tagOf(group_, elementNo_);
    if (group_ == 0xFFFC) {  // data set trailing padding
        // The length is shown in place of the padding bytes, which close() then skips.
        fixedValueText_ = true;
        valueText_ = std::to_string(eLen_);
        return Step::Next;
    }
    // Several doubles of an FD value, read as a whole.
    auto doubles = [&](int count, double* out) -> Got {
        // The length is tested before the first read, so a value with too few doubles is left
        // whole for close() and the record stays unchanged.
        if (eLen_ < uint32_t(8 * count)) return Got::Short;
        for (int i = 0; i < count; ++i)
            if (float64(out[i], valueStart_ + 8u * i) != Got::Ok) return Got::Eof;
        if (!consume()) return Got::Eof;
        // Has to follow consume(), which clears the text. The numbers are joined with the
        // backslash that DICOM uses between values.
        for (int i = 0; i < count; ++i) valueText_ += (i ? "\\" : "") + formatGeneral(out[i]);
        return Got::Ok;
    };
    // The field is written just on success, so a value that is too short or cut leaves the earlier
    // content in place.
    auto wordInto = [&](int32_t& field) -> Step {
        uint32_t w = 0;
        Got g = word(w);
        if (g == Got::Ok) field = int32_t(w);
        return fixedRead(g);
    };
    auto floatInto = [&](float& field) -> Step {
        float v = 0;
        Got g = float32(v);
        if (g == Got::Ok) field = v;
        return fixedRead(g);
    };
    auto number = [&](float& field) { return firstNumber(field) ? Step::Next : Step::EndUnread; };
    auto isManufacturer = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (d_.MANUFACTURER == n) return true;
        return false;
    };
    TwoNumbers two;
    std::vector<uint16_t> words;

    switch (tag) {
        case tagOf(0x0002, 0x0002): describe("Media Storage SOP Class UID"); d_.MEDIAUID = uidValue(); break;
        case tagOf(0x0002, 0x0003): describe("Media Storage SOP Inst UID"); d_.SOPUID = uidValue(); break;
        case tagOf(0x0002, 0x0010): return transferSyntax();
        case tagOf(0x0002, 0x0012): describe("Implementation Class UID"); d_.ICUID = uidValue(); break;
        case tagOf(0x0008, 0x0005): readCharacterSet(); break;
        case tagOf(0x0008, 0x0008): describe("Image Type"); d_.IMAGETYPE = textValue(); break;
        // Fills the same field as (0002,0003). The data set comes after the file meta group, so
        // its value is the one that stays.
        case tagOf(0x0008, 0x0018): describe("Media Storage SOP Inst UID"); d_.SOPUID = uidValue(); break;
        case tagOf(0x0008, 0x0020):
            describe("Study Date");
            // The offset of the value is kept beside its text. It is an offset into the file, so
            // readHeader() clears it for an inflated data set.
            d_.STUDYDATEPOS = fileOffset(valueStart_);
            d_.STUDYDATE = textValue();
            break;
        case tagOf(0x0008, 0x0030): describe("Study Time"); d_.STUDYTIME = timeValue(); break;
        case tagOf(0x0008, 0x0032): describe("Acquisition Time"); d_.ACQTIME = timeValue(); break;
        case tagOf(0x0008, 0x0033): describe("Image Time"); d_.IMGTIME = timeValue(); break;
        case tagOf(0x0008, 0x0050):
            describe("Accession Number");
            d_.ACCESSIONPOS = fileOffset(valueStart_);
            d_.ACCESSION = decodedValue(DicomTextKind::Text);
            break;
        case tagOf(0x0008, 0x0060): describe("Modality"); d_.MODALITY = textValue(); break;
        case tagOf(0x0008, 0x0070): describe("Manufacturer"); manufacturerRule(); break;
        case tagOf(0x0008, 0x0080):
            describe("Institution Name");
            d_.INSTITUTION = decodedValue(DicomTextKind::Text);
            break;
        case tagOf(0x0008, 0x0090):
            describe("Referring Physician's Name");
            d_.REFERRINGPHYSICIAN = decodedValue(DicomTextKind::PersonName);
            break;
        case tagOf(0x0008, 0x1030):
            describe("Study Description");
            d_.STUDDESCRIPT = decodedValue(DicomTextKind::Text);
            break;
        case tagOf(0x0008, 0x103E):
            describe("Series Description");
            d_.SERIENAMEPOS = fileOffset(valueStart_);
            d_.SERIENAME = decodedValue(DicomTextKind::Text);
            break;
        case tagOf(0x0010, 0x0010):
            describe("Patient's Name");
            d_.NAMEPOS = fileOffset(valueStart_);
            d_.PATIENTNAME = decodedValue(DicomTextKind::PersonName);
            break;
        case tagOf(0x0010, 0x0020): describe("Patient ID"); d_.PATIENTID = decodedValue(DicomTextKind::Text); break;
        case tagOf(0x0010, 0x0030): describe("Patient Date of Birth"); d_.PATBIRTHDAY = textValue(); break;
        case tagOf(0x0010, 0x0040): describe("Patient Sex"); d_.PATSEX = textValue(); break;
        case tagOf(0x0018, 0x0050):
            describe("Slice Thickness");
            return firstNumber(d_.XYZMM[3]) ? Step::Next : Step::EndUnread;
        case tagOf(0x0018, 0x0060): describe("KVP [Peak KV]"); return number(d_.KV);
        case tagOf(0x0018, 0x0080): describe("Repetition Time [TR, ms]"); return number(d_.TR);
        case tagOf(0x0018, 0x0081): describe("Echo Time [TE, ms]"); return number(d_.TE);
        case tagOf(0x0018, 0x0082): describe("Inversion Time"); return number(d_.TI);
        case tagOf(0x0018, 0x0088): {
            describe("Spacing Between Slices");
            double v = 0;
            if (!firstNumber(v)) return Step::EndUnread;
            // The record holds the gap between slices, not the distance of their centres: a
            // distance of 6 with a thickness of 5 gives 1. The thickness, (0018,0050), comes
            // earlier in tag order.
            d_.SPACING = static_cast<float>(v - d_.XYZMM[3]);
            break;
        }
        case tagOf(0x0018, 0x1030):
            describe("Protocol Name");
            // The protocol name stands in for a missing series description. The description has
            // the lower tag and has been read by now if the file holds one.
            if (d_.SERIENAME.empty()) {
                d_.SERIENAMEPOS = fileOffset(valueStart_);
                d_.SERIENAME = decodedValue(DicomTextKind::Text);
            }
            break;
        case tagOf(0x0018, 0x1151): describe("X-ray Tube Current [mA]"); return number(d_.MA);
        case tagOf(0x0018, 0x1310):
            describe("Acquisition Matrix");
            if (!wordList(words)) return Step::EndUnread;
            matrixRule(words);
            break;
        case tagOf(0x0018, 0x5100): describe("Patient Position"); d_.PATIENTPOS = textValue(); break;
        case tagOf(0x0018, 0x9082):
            if (!manager()) break;  // the perfusion program has no handler for it
            describe("Effective Echo Time [TE, ms]");
            // Zero means that no echo time is known yet. One already read from (0018,0081) is
            // kept, and this element is then skipped.
            if (d_.TE == 0) {
                double v = 0;
                Got g = doubles(1, &v);
                if (g == Got::Ok && v > 0) d_.TE = static_cast<float>(v);
                return fixedRead(g);
            }
            break;
        case tagOf(0x0018, 0x9087):
            describe("Diffusion b value");
            // The first b value other than zero wins. In a file with one value per frame, the
            // later ones do not replace it.
            if (d_.DIFFUSIONBVALUE == 0) {
                double v = 0;
                Got g = doubles(1, &v);
                if (g == Got::Ok && v > 0) d_.DIFFUSIONBVALUE = static_cast<float>(v);
                return fixedRead(g);
            }
            break;
        case tagOf(0x0018, 0x9089): {
            describe("Diffusion Gradients Vector [x,y,z]");
            // The vector is taken for makers on the list, which is longer by one for the Manager
            // variant. For the others the value is skipped and the direction fields stay as they
            // are.
            bool vendor = manager() ? isManufacturer({"TOSHIBA", "SIEMENS", "MARVOLT"})
                                    : isManufacturer({"TOSHIBA", "SIEMENS"});
            if (!vendor) break;
            double v[3] = {0, 0, 0};
            Got g = doubles(3, v);
            if (g == Got::Ok) {
                d_.DIFFDIRX = float(v[0]);
                d_.DIFFDIRY = float(v[1]);
                d_.DIFFDIRZ = float(v[2]);
            }
            return fixedRead(g);
        }
        case tagOf(0x0018, 0x9311): {
            if (manager()) break;  // only the perfusion program reads the pitch
            describe("CT Pitch");
            double v = 0;
            Got g = doubles(1, &v);
            if (g == Got::Ok) d_.CTPITCH = static_cast<float>(v);
            return fixedRead(g);
        }
        case tagOf(0x0019, 0x100C): {
            describe("Diffusion b value");
            if (d_.DIFFUSIONBVALUE != 0) break;
            // A number stored as text. The blanks at both ends are taken off below before it is
            // converted, and the value itself is left for close() to skip.
            std::string text = textValue();
            // IS values carry a pad blank when their digits are odd in number.
            while (!text.empty() && text.back() == ' ') text.pop_back();
            while (!text.empty() && text.front() == ' ') text.erase(0, 1);
            if (auto v = parseInt32(text)) d_.DIFFUSIONBVALUE = float(*v);
            break;
        }
        case tagOf(0x0019, 0x100E): {
            describe("Diffusion Gradients Vector [x,y,z]");
            // The group is private, so the element has this meaning for one maker alone. The test
            // needs MANUFACTURER, which group 0008 has set by now.
            if (d_.MANUFACTURER != "SIEMENS") break;
            double v[3] = {0, 0, 0};
            Got g = doubles(3, v);
            if (g == Got::Ok) {
                d_.DIFFDIRX = float(v[0]);
                d_.DIFFDIRY = float(v[1]);
                d_.DIFFDIRZ = float(v[2]);
            }
            return fixedRead(g);
        }
        // The same private element can sit in block 0x10 or block 0xA0, depending on which block
        // its creator reserved in the file. The y and z parts below follow the same pattern.
        case tagOf(0x0019, 0x10BB): case tagOf(0x0019, 0xA0BB):
            describe("GE Gradient vector [x]");
            return number(d_.DIFFDIRX);
        case tagOf(0x0019, 0x10BC): case tagOf(0x0019, 0xA0BC):
            describe("GE Gradient vector [y]");
            return number(d_.DIFFDIRY);
        case tagOf(0x0019, 0x10BD): case tagOf(0x0019, 0xA0BD):
            describe("GE Gradient vector [z]");
            return number(d_.DIFFDIRZ);
        case tagOf(0x0019, 0x1220):
            describe("Matrix");
            if (!numbers(two)) return Step::EndUnread;
            // The larger of the two numbers is taken as the tile size. A missing number counts as
            // 1, so an empty value gives 1, which afterWalk() takes as no mosaic; a number that
            // does not fit 32 bits gives 0.
            matrixSize_ = roundToInt<int32_t>(std::max(two.first, two.second)).value_or(0);
            break;
        case tagOf(0x0020, 0x000D): describe("Study Instance UID"); d_.STUDYTAG = textValue(); break;
        case tagOf(0x0020, 0x000E): describe("Series Instance UID"); d_.SERIETAG = textValue(); break;
        case tagOf(0x0020, 0x0010): describe("Study ID"); d_.STUDYID = decodedValue(DicomTextKind::Text); break;
        case tagOf(0x0020, 0x0011): describe("Series Number"); intValue(d_.SERIESNUM); break;
        case tagOf(0x0020, 0x0012): describe("Acquisition Number"); intValue(d_.ACQUNUM); break;
        case tagOf(0x0020, 0x0013):
            describe("Image Number");
            intValue(d_.IMAGENUM);
            // Siemens folds the series into large image numbers: 4005 / 12 is series 4.
            if (d_.MANUFACTURER == "SIEMENS" && d_.SERIESNUM > 1000) {
                // Has to come before the division below, as it needs the unreduced series number:
                // 4005 and 12 give image 4005012, then series 4. The product is formed as a double
                // and held at the 32-bit maximum when it does not fit.
                d_.IMAGENUM = truncToInt<int32_t>(double(d_.SERIESNUM) * 1000.0 + double(d_.IMAGENUM))
                                  .value_or(std::numeric_limits<int32_t>::max());
                d_.SERIESNUM /= 1000;
            }
            break;
        case tagOf(0x0020, 0x0020): describe("Patient Orientation"); d_.CTPATIENTORIENT = textValue(); break;
        case tagOf(0x0020, 0x0032):
            describe("Image Position Patient");
            listRule(d_.XYZLOC.values.data(), 3);
            break;
        case tagOf(0x0020, 0x0037):
            describe("Image Orientation (Patient)");
            listRule(d_.XYZXYZ.values.data(), 6);
            break;
        case tagOf(0x0020, 0x0052): describe("Frame of Reference UID"); d_.FRAMEOFREF = textValue(); break;
        case tagOf(0x0020, 0x1001): describe("Acquisitions in Series"); intValue(d_.NBACQSER); break;
        case tagOf(0x0020, 0x1002): describe("Images in Acquisition"); intValue(d_.NBIMGACQ); break;
        case tagOf(0x0020, 0x1041):
            describe("Slice Location");
            return firstNumber(d_.LOCATION) ? Step::Next : Step::EndUnread;
        case tagOf(0x0021, 0x1341): describe("Siemens Mosaic Slice Count"); intValue(d_.SIEMENSSLICES); break;
        case tagOf(0x0021, 0x134F): {
            describe("Siemens Order of Slices");
            std::string raw = rawValue(), letters;
            for (char c : raw)
                if (isLetter(uint8_t(c)) || c == '?') letters += upperAscii(c);
            // Looks at the first letter alone, after removing other characters and changing to
            // upper case. A value without letters counts as not interleaved.
            d_.SIEMENSINTERLEAVED = (!letters.empty() && letters[0] == 'I') ? 1 : 0;
            if (!consume()) return Step::EndUnread;
            valueText_ = letters;
            break;
        }
        case tagOf(0x0028, 0x0002):
            describe("Samples Per Pixel");
            if (!tsFixed_ && eLen_ > 255) {
                // An explicit element met by an implicit walk: its length bytes hold the
                // VR, and the value follows the 8-byte element header all the same.
                uint16_t w;
                // The letters "US" and a length of 2, read as one little-endian number, give
                // 0x00025355, far above 255. The file already stands at the value, so the word can
                // be read directly.
                if (!read16(w)) return Step::EndUnread;
                d_.SAMPLESPERPIXEL = w;
                // The elements after this one are read with a VR as well. The lengths are cleared
                // because the number just used was no real length and must not be skipped.
                explicitVR_ = true;
                eLen_ = remaining_ = 0;
                valueText_ = std::to_string(w);
                break;
            }
            return wordInto(d_.SAMPLESPERPIXEL);
        case tagOf(0x0028, 0x0004): {
            describe("Photometric Interpretation");
            std::string raw = rawValue(), kept;
            for (char c : raw)
                if (isLetter(uint8_t(c)) || isDigit(uint8_t(c))) kept += c;
            // Blanks and punctuation have been removed, so "MONOCHROME2 " matches with its pad.
            // Names that start with Y, such as YBR_FULL, give 4; the rest, RGB and an empty value
            // among them, give 3.
            if (kept == "MONOCHROME1") d_.MONOCHROME = 1;
            else if (kept == "MONOCHROME2") d_.MONOCHROME = 2;
            else if (!kept.empty() && kept[0] == 'Y') d_.MONOCHROME = 4;
            else d_.MONOCHROME = 3;
            if (!consume()) return Step::EndUnread;
            valueText_ = kept;
            break;
        }
        case tagOf(0x0028, 0x0006): describe("Planar Configuration"); return wordInto(d_.PLANARCONFIG);
        case tagOf(0x0028, 0x0008):
            describe("Number of Frames");
            intValue(d_.FRAMES);
            // The frames a file stores are its slices along z.
            d_.XYZDIM[3] = d_.FRAMES < 1 ? 1 : d_.FRAMES;
            break;
        case tagOf(0x0028, 0x0009): {
            if (!wordList(words)) return Step::EndUnread;
            std::string text;
            // The words are pairs of group and element, so they are shown in hexadecimal: "x0018,
            // x1063".
            for (std::size_t i = 0; i < words.size(); ++i) {
                std::string h = hex4(words[i]);
                text += (i ? ", x" : "x") + h;
            }
            valueText_ = text;
            break;
        }
        // Rows are the height and go to y, index 2; columns are the width and go to x, index 1.
        case tagOf(0x0028, 0x0010): describe("Rows"); return wordInto(d_.XYZDIM[2]);
        case tagOf(0x0028, 0x0011): describe("Columns"); return wordInto(d_.XYZDIM[1]);
        case tagOf(0x0028, 0x0030):
            describe("Pixel Spacing");
            if (!numbers(two)) return Step::EndUnread;
            // DICOM gives the distance between rows first, which is the y spacing, and the
            // distance between columns second.
            d_.XYZMM[2] = two.first;
            // A single spacing holds for both directions.
            d_.XYZMM[1] = two.secondFound ? two.second : two.first;
            break;
        case tagOf(0x0028, 0x0100): {
            describe("Bits Allocated");
            uint32_t n = 0;
            Got g = word(n);
            if (g == Got::Ok) bitsAllocated(n);
            return fixedRead(g);
        }
        case tagOf(0x0028, 0x0101): {
            describe("Bits Stored");
            uint32_t n = 0;
            Got g = word(n);
            if (g == Got::Ok) bitsStored(n);
            return fixedRead(g);
        }
        case tagOf(0x0028, 0x0102): {
            describe("High Bit");
            uint32_t n = 0;
            // Read for the description text; the record has no use for it here.
            return fixedRead(word(n));
        }
        case tagOf(0x0028, 0x0106): {
            describe("Smallest Image Pixel Value");
            uint32_t n = 0;
            Got g = word(n);
            if (g == Got::Ok) {
                d_.MININTENSITYSET = true;
                d_.MININTENSITY = int32_t(n);
            }
            return fixedRead(g);
        }
        case tagOf(0x0028, 0x0107): {
            describe("Largest Image Pixel Value");
            uint32_t n = 0;
            // The value may be stored in four bytes instead of two, and the length tells which.
            Got g = eLen_ == 4 ? long32(n) : word(n);
            if (g == Got::Ok) d_.MAXINTENSITY = int32_t(n);
            return fixedRead(g);
        }
        case tagOf(0x0028, 0x1050):
            describe("Window Center");
            // An empty window is simply absent. Without this test windowValue() would find no
            // number and put a message on the console.
            if (eLen_ != 0) {
                if (!numbers(two)) return Step::EndUnread;
                windowValue(d_.WINDOWCENTER, two, "Window Center");
            }
            break;
        case tagOf(0x0028, 0x1051):
            describe("Window Width");
            if (eLen_ != 0) {
                if (!numbers(two)) return Step::EndUnread;
                windowValue(d_.WINDOWWIDTH, two, "Window Width");
            }
            break;
        case tagOf(0x0028, 0x1052): describe("Rescale Intercept"); return number(d_.INTENINTERCEPT);
        case tagOf(0x0028, 0x1053): {
            describe("Rescale Slope");
            double v = 1;
            if (!firstNumber(v)) return Step::EndUnread;
            // A slope of zero would flatten the image to one value, so anything under 0.0001,
            // negative slopes included, is replaced by 1.
            d_.INTENSCALE = v < 0.0001 ? 1.0f : static_cast<float>(v);
            break;
        }
        case tagOf(0x0028, 0x1101): case tagOf(0x0028, 0x1102): case tagOf(0x0028, 0x1103):
        case tagOf(0x0054, 0x0080): {
            if (!wordList(words)) return Step::EndUnread;
            std::string text;
            // These lists are turned into text for the description and are not stored in the
            // record.
            for (std::size_t i = 0; i < words.size(); ++i) text += (i ? ", " : "") + std::to_string(words[i]);
            valueText_ = text;
            break;
        }
        case tagOf(0x0028, 0x1201): describe("Red Table"); return colourTable(r_.RED_TABLE);
        case tagOf(0x0028, 0x1202): describe("Green Table"); return colourTable(r_.GREEN_TABLE);
        case tagOf(0x0028, 0x1203): describe("Blue Table"); return colourTable(r_.BLUE_TABLE);
        case tagOf(0x0028, 0x1221): case tagOf(0x0028, 0x1222): case tagOf(0x0028, 0x1223): {
            describe("Color Palette [" + std::to_string(valueStart_) + "]");
            // The palettes are not read here: their place and size in the file are noted for red,
            // green and blue. The three tags are consecutive, so the element number minus 0x1221
            // gives the index 0, 1 or 2 into both arrays.
            int32_t* offsets[] = {&d_.RLEREDOFFSET, &d_.RLEGREENOFFSET, &d_.RLEBLUEOFFSET};
            int32_t* sizes[] = {&d_.RLEREDSZ, &d_.RLEGREENSZ, &d_.RLEBLUESZ};
            const int which = elementNo_ - 0x1221;
            *offsets[which] = fileOffset(valueStart_);
            *sizes[which] = fileOffset(eLen_);
            break;
        }
        case tagOf(0x0029, 0x1010):
            describe("Private Sequence Delimiter [" + std::to_string(valueStart_) + "]");
            d_.CSAIMAGEHEADERINFOPOS = fileOffset(valueStart_);
            d_.CSAIMAGEHEADERINFOSZ = fileOffset(eLen_);
            // Once the place of this header is known, nothing more is needed from an image that
            // cannot be used. close() then accepts the header and ends the walk.
            if (!imgOk_) timeToQuit_ = true;
            break;
        case tagOf(0x0041, 0x1010): describe("Papyrus Icon [bytes skipped]"); break;
        case tagOf(0x0041, 0x1050):
            describe("Papyrus Bizarre Element");
            // If the element claims the whole rest of the file, just 8 bytes of it are skipped and
            // the walk goes on inside it. Skipping it all would end the walk before the pixel
            // data.
            if (valueStart_ + eLen_ == f_.size()) eLen_ = 8;
            break;
        case tagOf(0x0043, 0x1039):
            describe("Diffusion b value");
            // A GE private tag: other makers may use the same number for something else.
            if (d_.MANUFACTURER == "GEMS") {
                if (!numbers(two, true)) return Step::EndUnread;
                // A b value of 0 is not stored, so one found earlier is kept.
                if (two.first != 0) d_.DIFFUSIONBVALUE = static_cast<float>(two.first);
            }
            break;
        case tagOf(0x0051, 0x100E): describe("Siemens Slice Orientation"); d_.SIEMENSLICEORIENT = textValue(); break;
        case tagOf(0x2001, 0x1003): {
            describe("Diffusion b value");
            if (d_.MANUFACTURER != "PHILIPS") break;  // a Philips private tag
            float v = 0;
            Got g = float32(v);
            // The value is rounded to a whole number: 999.6 becomes 1000 and 2.5 becomes 2.
            if (g == Got::Ok) d_.DIFFUSIONBVALUE = std::nearbyint(v);  // halves to even
            return fixedRead(g);
        }
        case tagOf(0x2001, 0x100B): describe("philips: slice orientation"); d_.PHILIPSSLICEORIENT = textValue(); break;
        case tagOf(0x2001, 0x1018):
            describe("number of slices");
            // The tag is accepted in its four-byte form alone; with another length it is skipped.
            if (eLen_ == 4) {
                uint32_t n = 0;
                Got g = long32(n);
                if (g == Got::Ok) d_.SLICESPER3DVOL = int32_t(n);
                return fixedRead(g);
            }
            break;
        case tagOf(0x2005, 0x1071): describe("Angulation x"); return floatInto(d_.ANGULATIONX);
        case tagOf(0x2005, 0x1072): describe("Angulation y"); return floatInto(d_.ANGULATIONY);
        case tagOf(0x2005, 0x1073): describe("Angulation z"); return floatInto(d_.ANGULATIONZ);
        case tagOf(0x2005, 0x10B0): describe("Diffusion Direction x"); return floatInto(d_.DIFFDIRX);
        case tagOf(0x2005, 0x10B1): describe("Diffusion Direction y"); return floatInto(d_.DIFFDIRY);
        case tagOf(0x2005, 0x10B2): describe("Diffusion Direction z"); return floatInto(d_.DIFFDIRZ);
        case tagOf(0x7FE0, 0x0000):
            // This group length stands just before the pixels. An image that cannot be used ends
            // here, and close() accepts its header.
            if (!imgOk_) timeToQuit_ = true;
            break;
        case tagOf(0x7FE0, 0x0010):
            fixedValueText_ = true;
            valueText_ = std::to_string(eLen_);
            if (d_.XYZDIM[1] < backup_.XYZDIM[1]) {
                // An icon or other nested image made the width shrink: back to the main image.
                d_ = backup_;
                // Leaves eLen_ as it is, so close() skips the nested image's pixels and the walk
                // goes on to the main image.
                break;
            }
            // Has to run while the file stands at the value and before eLen_ is cleared below,
            // since both go into the check.
            if (checking()) r_.pixelData = valueExtent(valueStart_, undefinedLength_, eLen_);
            if (!compressed()) {
                timeToQuit_ = true;
                d_.IMAGESZ = fileOffset(eLen_);
            } else {
                inFragments_ = true;
            }
            // With nothing left to skip, the file stays at the first byte of the value.
            // afterWalk() takes IMAGESTART from there, and for compressed data the next element
            // read is the first fragment.
            eLen_ = 0;
            break;
        case tagOf(0xDDFF, 0x00E0): timeToQuit_ = true; break;
        case tagOf(0xFFFE, 0xE000): return item();
        case tagOf(0xFFFE, 0xE0DD):
            describe("Sequence Delimiter");
            // The width shrank inside the sequence, for example from 512 to 64 for an icon. The
            // whole record returns to its state at the last item, which also drops the other
            // fields that the nested image set.
            if (d_.XYZDIM[1] < backup_.XYZDIM[1]) {
                d_ = backup_;
            } else if (inFragments_) {
                timeToQuit_ = true;  // the end of the encapsulated pixel data
            }
            break;
        default:
            break;
    }
    return Step::Next;
}

// Tells whether a pixel value lies whole within the file, and leaves the position as it found it.
// A defined length is compared with the file size; an undefined one needs a walk over the
// fragments.
PixelDataExtent DicomWalk::valueExtent(uint64_t at, bool undefined, uint32_t len) {
    if (!undefined) return f_.contains(at, len) ? PixelDataExtent::Complete : PixelDataExtent::Cut;
    // Encapsulated: items of defined length up to the sequence delimiter.
    const uint64_t back = f_.position();
    // Assumed until the delimiter is found, so that each early way out of the loop, a bad tag, a
    // nested undefined length or a fragment past the end, reports the value as cut.
    PixelDataExtent extent = PixelDataExtent::Cut;
    uint64_t pos = at;
    while (f_.seek(pos)) {
        uint16_t g = 0, e = 0;
        uint32_t n = 0;
        if (!read16(g) || !read16(e) || !read32(n) || g != 0xFFFE) break;
        if (e == 0xE0DD) {
            extent = PixelDataExtent::Complete;
            break;
        }
        if (e != 0xE000 || n == kUndefinedLength || !f_.contains(f_.position(), n)) break;
        // The 8 bytes of the item header have been read, so the offset grows even for an empty
        // fragment and the loop must end.
        pos = f_.position() + n;
    }
    f_.seek(back);
    return extent;
}

// Goes on looking for the pixel data when the walk of an unusable image stopped before it. It
// stores nothing in the record, decodes lengths in the same way as element() and restores the file
// position at the end.
PixelDataExtent DicomWalk::extentFrom(uint64_t at) {
    // Element by element, values skipped, to the pixel data at the data set's own level.
    const uint64_t back = f_.position();
    PixelDataExtent extent = PixelDataExtent::Cut;
    // The walk may have stopped inside open sequences, so counting starts from its depth and not
    // from zero.
    int depth = nesting_;
    uint64_t pos = at;
    for (;;) {
        // Ending exactly here between elements at the top level means that there is no pixel data.
        // Inside an open sequence it means that the file was cut.
        if (pos == f_.size()) {
            if (depth == 0) extent = PixelDataExtent::None;
            break;
        }
        uint16_t g = 0, e = 0;
        uint32_t len = 0;
        if (!f_.seek(pos) || !read16(g) || !read16(e)) break;
        if (g == 0xFFFE) {
            if (!read32(len)) break;
            if (e == 0xE000 && len != kUndefinedLength) {
                pos = f_.position() + len;  // an item of defined length, whole
                continue;
            }
            // Items of undefined length open a level, and both kinds of delimiter close one. A
            // surplus delimiter leaves the depth at 0.
            if (e == 0xE000) ++depth;
            else if (depth > 0) --depth;
            pos = f_.position();
            continue;
        }
        // In an implicit data set the bytes are not looked at for a VR, since a length could
        // happen to spell one.
        const uint8_t* vr = explicitVR_ ? f_.peek(2) : nullptr;
        if (vr && isLongVR(vr[0], vr[1])) {
            if (!f_.skip(4) || !read32(len)) break;
        } else if (vr && isShortVR(vr[0], vr[1])) {
            uint16_t shortLen = 0;
            if (!f_.skip(2) || !read16(shortLen)) break;
            len = shortLen;
        } else if (!read32(len)) {
            break;
        }
        const bool undefined = len == kUndefinedLength;
        // An undefined length has to keep its full 32 bits, or it would be taken for a plain
        // length of 65535.
        if (geLengths_ && !undefined) len &= 0xFFFF;
        // Pixel data at a deeper level belongs to an icon or another nested image and is passed
        // over like other values.
        if (g == 0x7FE0 && e == 0x0010 && depth == 0) {
            extent = valueExtent(f_.position(), undefined, len);
            break;
        }
        if (undefined) ++depth;  // a sequence whose items follow
        // An offset past the end is not tested here: the next seek or read fails and leaves the
        // answer at Cut.
        pos = f_.position() + (undefined ? 0 : len);
    }
    f_.seek(back);
    return extent;
}

// Makes the description of a value that close() is about to skip, without moving the file. Lengths
// of 1, 2 and 4 bytes are shown as numbers unless the value is known to be text: two bytes holding
// 512 give "512". Other values are shown byte by byte through the description map.
std::string DicomWalk::skippedValueText(uint64_t at, uint32_t len) {
    if (!showAsText_ && (len == 1 || len == 2 || len == 4)) {
        const uint8_t* p = f_.peek(len);
        if (!p) return {};
        if (len == 1) return std::to_string(p[0]);
        if (len == 2) return std::to_string(loadValue<uint16_t>(p, little()));
        return std::to_string(int32_t(loadValue<uint32_t>(p, little())));
    }
    // Never more than the description text can still take.
    const std::size_t budget = dyn_.size() <= kMaxTextBuf ? kMaxTextBuf + 1 - dyn_.size() : 0;
    std::size_t n = std::min<std::size_t>(len, budget);
    std::string s(n, '\0');
    if (n == 0) return s;
    if (const uint8_t* p = f_.peek(n)) {
        std::memcpy(s.data(), p, n);
    } else {
        if (!f_.read(s.data(), n)) s.clear();
        f_.seek(at);
    }
    for (char& c : s) c = kDescriptionMap.to[uint8_t(c)];
    return s;
}

// Adds one line in the form "0028,0010,Rows=512" closed by a carriage return. The size is tested
// before the line is added, so the last line may pass the limit. The next call then adds the
// notice, once, and later calls add nothing.
void DicomWalk::appendLine() {
    if (dyn_.size() <= kMaxTextBuf) {
        dyn_ += hex4(group_);
        dyn_ += ',';
        dyn_ += hex4(elementNo_);
        dyn_ += ',';
        dyn_ += description_;
        dyn_ += '=';
        dyn_ += valueText_;
        dyn_ += '\r';
    } else if (!textCapped_) {
        dyn_ += "Only showing the first " + std::to_string(kMaxTextBuf) + " characters of this LARGE header";
        textCapped_ = true;
    }
}

// Finishes an element after its handler: ends the walk for an unusable image, skips a value that
// was left unread and writes the description line. Values taken through consume() arrive with both
// lengths at 0 and just need the line.
Step DicomWalk::close() {
    if (timeToQuit_ && !imgOk_) {
        // Everything wanted from the header has been read, so it counts as good although the image
        // does not. afterWalk() is not run, and IMAGESTART stays unset.
        hdrOk_ = true;
        // The walk of an image it cannot use may end before the pixel data (at a Siemens
        // header or a group length); the check goes on from the next element.
        if (checking() && r_.pixelData == PixelDataExtent::NotReached)
            r_.pixelData = extentFrom(f_.position() + eLen_);
        return Step::Return;
    }
    const uint64_t pos = f_.position();
    if (!f_.contains(pos, eLen_)) {
        // A length that passes the end of the file gets a second chance with its low 16 bits:
        // 0x00020010 with 100 bytes left becomes 16. If that still does not fit, the walk ends
        // below.
        eLen_ &= 0xFFFF;
        // The walk may now stand at a wrong place, so run() must not take a clean end of file as
        // proof that there is no pixel data.
        lengthCut_ = true;
    }
    if (sw_.verbose && description_.empty()) {
        bool star = false;
        description_ = defaultDescription(group_, elementNo_, star);
        // The table can ask for text but cannot withdraw what the handler decided.
        showAsText_ = showAsText_ || star;
    }
    // The test on timeToQuit_ comes first, so that the file stays where the handler left it, at
    // the pixels.
    if (timeToQuit_ || eLen_ == 0 || remaining_ == 0) {
        // nothing to skip
    } else if (!f_.contains(pos, eLen_)) {
        // For these image kinds a cut value does not spoil the header, so the walk stops with the
        // header accepted and without a message.
        if (d_.GENESISCPT || d_.JPEGLOSSLESSCPT || d_.JPEGLOSSYCPT) hdrOk_ = true;
        return Step::EndUnread;
    } else {
        // Values of any length inside the file are skipped: only one that runs past the
        // end stops the walk.
        if (sw_.verbose && !fixedValueText_ && !textCapped_) valueText_ = skippedValueText(pos, eLen_);
        if (!f_.skip(eLen_)) return Step::EndUnread;
    }
    if (sw_.verbose) appendLine();
    return Step::Next;
}

// Decodes one element header, brings the walk state up to date and runs handle() and close(). The
// loop allows the header to be read again in the other byte order.
Step DicomWalk::element() {
    if (metaMode_) {
        // Groups other than 0002 belong to the data set. The group is read as little-endian, the
        // fixed order of the file meta group, and enterDataSet() has to set the new form before
        // the header below is decoded.
        const uint8_t* p = f_.peek(2);
        if (p && loadLE<uint16_t>(p) != 0x0002 && !enterDataSet()) return Step::EndUnread;
    }
    const uint64_t where = f_.position();
    elementStart_ = where;
    tagRead_ = false;
    // Lets the test on group 8 below act once per element, so that the byte order cannot flip to
    // and fro.
    bool firstPass = true;
    uint16_t g = 0, e = 0;
    uint32_t len = 0;
    for (;;) {
        if (!read16(g)) return Step::EndUnread;
        // Without a known transfer syntax, a group that reads 0x0800 is group 8 in the
        // other byte order.
        if (guessing() && firstPass && g == 0x0800) {
            // Group 8 is stored as the bytes 08 00 or 00 08, and the wrong order reads it as
            // 0x0800. The order is flipped, the file goes back to the tag and the group is read
            // again.
            d_.LITTLE_ENDIAN_ = little() ? 0 : 1;
            f_.seek(where);
            firstPass = false;
            if (!read16(g)) return Step::EndUnread;
        }
        if (!read16(e) || !read32(len)) return Step::EndUnread;
        if (explicitVR_ && len == 13) len = 10;
        // Items and delimiters carry no VR, whatever their length bytes look like.
        if (g != 0xFFFE && (explicitVR_ || (firstOne_ && !tsFixed_))) {
            // The four bytes just read as a number are the VR letters and what follows them.
            // Little-endian "US" with length 2 reads as 0x00025355, so the first letter is the
            // lowest byte; in big-endian order it is the highest.
            const uint8_t a = little() ? uint8_t(len) : uint8_t(len >> 24);
            const uint8_t b = little() ? uint8_t(len >> 8) : uint8_t(len >> 16);
            bool found = false;
            if (isLongVR(a, b)) {
                // The two reserved bytes after the VR were part of the four bytes already read, so
                // the real length comes next.
                if (!read32(len)) return Step::EndUnread;
                found = true;
            } else if (isShortVR(a, b)) {
                // The length is the half of the number that does not hold the letters: 0x00025355
                // shifted right by 16 gives 2, and big-endian 0x55530002 masked gives 2.
                len = little() ? (len >> 16) : (len & 0xFFFF);
                found = true;
            }
            // A VR in the first element makes the whole data set explicit. Without one the walk
            // stays implicit.
            if (found && firstOne_) explicitVR_ = true;
        }
        // A first length of 0x04000000 is 4 read in the wrong byte order.
        if (firstOne_ && !tsFixed_ && len == 0x04000000u) {
            if (!little()) {
                say("Switching to little endian");
                d_.LITTLE_ENDIAN_ = 1;
            } else {
                d_.LITTLE_ENDIAN_ = 0;
            }
            // Makes sure of a single repeat: the second pass no longer meets the condition above.
            firstOne_ = false;
            f_.seek(where);
            continue;
        }
        break;
    }
    // Has to be kept now, since the length itself is set to 0 below and the pixel-data check still
    // needs to know.
    undefinedLength_ = len == kUndefinedLength;
    if (g == 0xFFFE && (e == 0xE00D || e == 0xE0DD)) {
        // The depth counts values of undefined length: a sequence makes it 1, its item 2, the
        // item's delimiter 1 again and the sequence's delimiter 0. Values of defined length are
        // skipped whole and do not count.
        if (nesting_ > 0) --nesting_;
        while (!characterSets_.empty() && characterSets_.back().depth > nesting_) characterSets_.pop_back();
    } else if (undefinedLength_) {
        ++nesting_;
    }
    if (len == kUndefinedLength) len = 0;  // sequences and items of undefined length are entered
    // Must follow the line above: masking an undefined length first would turn it into 65535 and
    // skip that many bytes.
    if (geLengths_) len &= 0xFFFF;
    firstOne_ = false;
    group_ = g;
    elementNo_ = e;
    tagRead_ = true;
    eLen_ = remaining_ = len;
    valueStart_ = f_.position();
    // Texts and flags of the previous element have to be gone before the handler runs, since
    // close() reads an empty description as "not given".
    description_.clear();
    valueText_.clear();
    showAsText_ = false;
    fixedValueText_ = false;
    Step s = handle();
    if (s != Step::Next) return s;
    return close();
}

// Changes from the file meta group to the data set, using the UID that transferSyntax() stored.
// metaMode_ is cleared first, so this happens once per walk. False means that a deflated data set
// could not be opened.
bool DicomWalk::enterDataSet() {
    metaMode_ = false;
    switch (classifySyntax(syntaxUid_)) {
        case SyntaxKind::ImplicitLittle:
        // This private syntax has the element form of the implicit one. Its 16-bit lengths and
        // big-endian pixels were noted in transferSyntax().
        case SyntaxKind::GeImplicit:
            explicitVR_ = false;
            d_.LITTLE_ENDIAN_ = 1;
            tsFixed_ = true;
            return true;
        case SyntaxKind::ExplicitLittle:
            explicitVR_ = true;
            d_.LITTLE_ENDIAN_ = 1;
            tsFixed_ = true;
            return true;
        case SyntaxKind::ExplicitBig:
            explicitVR_ = true;
            d_.LITTLE_ENDIAN_ = 0;
            tsFixed_ = true;
            return true;
        case SyntaxKind::Deflated:
            explicitVR_ = true;
            d_.LITTLE_ENDIAN_ = 1;
            tsFixed_ = true;
            deflated_ = true;
            // The header is read from the inflated data set; the pixels cannot be read
            // in place.
            imgOk_ = false;
            return inflateRest();
        case SyntaxKind::None:
        case SyntaxKind::Other:
            break;
    }
    // No syntax we know: the first element of the data set tells its form.
    explicitVR_ = false;
    // Sets the guesses going again, since the file meta group had switched them off.
    firstOne_ = true;
    return true;
}

// Replaces the file by a memory copy: the bytes before the data set as they are, followed by the
// inflated data set. The walk then goes on at the same offset as if nothing had changed. A damaged
// or short stream is no failure, as the part inflated so far is still walked. False is kept for
// read errors and for zlib not starting.
bool DicomWalk::inflateRest() {
    const uint64_t start = f_.position();
    std::vector<uint8_t> out(static_cast<std::size_t>(start));
    if (!f_.seek(0) || !f_.read(out.data(), out.size())) return false;
    z_stream zs{};
    // The negative window size asks zlib for a raw deflate stream, without the zlib header and
    // checksum, which is the form DICOM uses.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
    std::vector<uint8_t> in(65536);
    constexpr std::size_t kChunk = 65536;
    int ret = Z_OK;
    // The size is tested before a chunk is added, so the copy can pass the limit by less than one
    // chunk of 65536 bytes.
    while (ret != Z_STREAM_END && out.size() < start + kMaxInflated) {
        if (zs.avail_in == 0) {
            std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(in.size(), f_.remaining()));
            // Input that ends before the stream does leaves ret short of Z_STREAM_END, which is
            // how a cut file is noticed below.
            if (n == 0 || !f_.read(in.data(), n)) break;
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(n);
        }
        const std::size_t old = out.size();
        out.resize(old + kChunk);
        zs.next_out = out.data() + old;
        zs.avail_out = static_cast<uInt>(kChunk);
        ret = inflate(&zs, Z_NO_FLUSH);
        // Takes back the part of the chunk that was not filled, so the next round appends right
        // after the last byte produced.
        out.resize(old + (kChunk - zs.avail_out));
        // Z_BUF_ERROR just says that no progress was possible with the present buffers, so the
        // loop goes on. Other codes mean damaged data.
        if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) break;
    }
    inflatedCapped_ = ret != Z_STREAM_END && out.size() >= start + kMaxInflated;
    if (checking() && inflatedCapped_) {
        // Beyond what is kept, the rest is inflated only to learn whether the stream ends.
        std::vector<uint8_t> scratch(kChunk);
        // Runs until the stream ends, breaks or lacks input. Each round overwrites the scratch
        // buffer, so memory stays constant whatever the stream inflates to.
        while (ret == Z_OK || ret == Z_BUF_ERROR) {
            if (zs.avail_in == 0) {
                std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(in.size(), f_.remaining()));
                if (n == 0 || !f_.read(in.data(), n)) break;
                zs.next_in = in.data();
                zs.avail_in = static_cast<uInt>(n);
            }
            zs.next_out = scratch.data();
            zs.avail_out = static_cast<uInt>(kChunk);
            ret = inflate(&zs, Z_NO_FLUSH);
        }
    }
    // True just when zlib met the end mark of the stream. readHeader() takes this over what the
    // walk of the copy suggests.
    streamWhole_ = ret == Z_STREAM_END;
    // Both loops are left by break and not by return, so zlib's memory is released on each path
    // after the start succeeded.
    inflateEnd(&zs);
    // A read error must not pass for a short stream, so it is told apart here before the copy
    // takes the place of the file.
    if (f_.ioFailed()) return false;
    f_.openBuffer(std::move(out));
    return f_.seek(start);
}

// Runs when the walk stopped by itself at the pixel data or a closing tag, not when it broke off.
// The file position is still where the last handler left it, and it has to be used before anything
// moves it.
void DicomWalk::afterWalk() {
    d_.IMAGESTART = fileOffset(f_.position());
    // Up to here the field held the byte order of the header. From now on it holds the order of
    // the pixels, so no element may be decoded after this line.
    if (bigSet_) d_.LITTLE_ENDIAN_ = big_ ? 0 : 1;
    hdrOk_ = true;
    if (byteSwapped_) {
        // The dimensions were read in the same wrong order as the bit depth: a width of 512 came
        // in as 2 and is turned back here.
        d_.XYZDIM[1] = int32_t(byteSwap16(uint32_t(d_.XYZDIM[1])));
        d_.XYZDIM[2] = int32_t(byteSwap16(uint32_t(d_.XYZDIM[2])));
        if (d_.XYZDIM[3] != 1) d_.XYZDIM[3] = int32_t(byteSwap16(uint32_t(d_.XYZDIM[3])));
        d_.SAMPLESPERPIXEL = int32_t(byteSwap16(uint32_t(d_.SAMPLESPERPIXEL)));
        d_.ALLOCBITS_PER_PIXEL = int32_t(byteSwap16(uint32_t(d_.ALLOCBITS_PER_PIXEL)));
        d_.STOREDBITS_PER_PIXEL = int32_t(byteSwap16(uint32_t(d_.STOREDBITS_PER_PIXEL)));
    }
    // A frame count beyond what the pixel data hold would have loaders allocate for
    // frames that are not there.
    if (!compressed() && d_.XYZDIM[3] > 1) {
        // Bytes of one frame, with missing or negative dimensions counted as 0, samples as at
        // least 1 and bits as at least 8. 512 by 512 pixels with one sample of 16 bits take 524288
        // bytes.
        const int64_t frameBytes = int64_t(std::max(d_.XYZDIM[1], 0)) * std::max(d_.XYZDIM[2], 0) *
                                   std::max(d_.SAMPLESPERPIXEL, 1) * std::max(d_.ALLOCBITS_PER_PIXEL, 8) / 8;
        if (frameBytes > 0) {
            // The smaller of the stated size and what the file really has left, since either may
            // be too large.
            const uint64_t held = std::min<uint64_t>(uint32_t(d_.IMAGESZ), f_.remaining());
            // Whole frames that fit: 2621440 bytes hold 5 frames of 524288, so a count of 10 is
            // lowered to 5. At least one frame stays, even if it is incomplete.
            const int64_t frames = std::max<int64_t>(1, int64_t(held) / frameBytes);
            if (frames < d_.XYZDIM[3]) d_.XYZDIM[3] = int32_t(frames);
        }
    }
    // A mosaic is assumed just when the tile size divides both dimensions exactly: 384 by 384 with
    // tiles of 64 gives 6 by 6. The lower limit of 1 below covers a dimension of 0, which also
    // divides evenly.
    if (matrixSize_ > 1 && d_.XYZDIM[1] % matrixSize_ == 0 && d_.XYZDIM[2] % matrixSize_ == 0) {
        d_.SIEMENSMOSAICX = std::max(1, d_.XYZDIM[1] / matrixSize_);
        d_.SIEMENSMOSAICY = std::max(1, d_.XYZDIM[2] / matrixSize_);
        if (!syntaxReported_) {
            d_.XYZMM[1] *= d_.SIEMENSMOSAICX;
            d_.XYZMM[2] *= d_.SIEMENSMOSAICY;
        }
    }
}

// Starts little-endian at the offset that format detection found, and repeats element() until a
// handler asks to stop or a step fails. hdrOk_ stays false unless afterWalk() or close() accepts
// the header.
void DicomWalk::run(uint64_t start) {
    d_.LITTLE_ENDIAN_ = 1;
    if (!f_.seek(start)) return;
    // A file meta group has a fixed form, so nothing is guessed for it. Without one, firstOne_
    // stays true and the first element shows the encoding.
    if (const uint8_t* p = f_.peek(2); p && loadLE<uint16_t>(p) == 0x0002) {
        metaMode_ = true;
        explicitVR_ = true;
        firstOne_ = false;
    }
    while (!timeToQuit_) {
        Step s = element();
        // The end of the file between two elements of the data set itself: a whole object
        // without pixel data (a report, a structured document), or an image without pixels.
        if (checking() && s == Step::EndUnread && !hdrOk_ && !tagRead_ && elementStart_ == f_.size() &&
            nesting_ == 0 && !lengthCut_ && !metaMode_)
            r_.pixelData = PixelDataExtent::None;
        // A message is needed just when the header was not accepted. tagRead_ tells whether a
        // value or an element header was being read when the bytes ran out.
        if (s == Step::EndUnread && !hdrOk_) {
            r_.message = tagRead_ ? "The value of element (" + hex4(group_) + "," + hex4(elementNo_) + ") at byte " +
                                        std::to_string(elementStart_) + " runs past the end of the file"
                                  : "The file ends inside an element header at byte " + std::to_string(elementStart_) +
                                        ", before the pixel data";
        }
        if (s != Step::Next) return;
    }
    afterWalk();
}

}  // namespace

namespace {

// The seven switches of the system's signature.
struct ReadSwitches {
    // READ_DICOM_DATA fills the fields by position, so their order has to match its list. Seven
    // neighbouring bools would be mixed up without an error from the compiler. The defaults are
    // what readDicomHeader() uses.
    bool readJpegTables = false;
    bool verbose = true;
    bool detectEcat7 = false;
    bool readEcatOffsetTables = false;
    bool detectInterfile = true;
    bool detectGenesis = true;
    bool readColourTables = false;
};

void ioFailure(DicomReadResult& result, std::string text) {
    result.status = ReadStatus::IoError;
    result.message = std::move(text);
}

// The read itself; the console messages are collected by the caller.
DicomReadResult readHeader(const ReadSwitches& sw, DICOMdata& data, std::string& description, std::string& fileName,
                           const DicomReadOptions& options) {
    DicomReadResult result;
    BoundedFile file;
    BoundedFile::OpenStatus status = file.open(fileName);
    // A missing file returns before the record and the description are cleared, so the caller
    // keeps what they held.
    if (status == BoundedFile::OpenStatus::Missing) return result;
    // Where the image has a separate header file, that file is opened instead. fileName belongs to
    // the caller, who thus learns which file was read.
    if (const std::string header = companionHeaderName(fileName); header != fileName) {
        fileName = header;
        status = file.open(fileName);
        if (status == BoundedFile::OpenStatus::Missing) return result;
    }
    // Done once a file is known to exist and before the first way out with an error, so that later
    // failures leave no values from an earlier read.
    CLEAR_DICOM_DATA(data);
    description.clear();
    if (status == BoundedFile::OpenStatus::IoError) {
        ioFailure(result, file.errorText());
        return result;
    }
    if (file.size() < 1) {
        result.message = "The file is empty";
        return result;
    }
    data.LITTLE_ENDIAN_ = 1;
    bool hdrOk = false;
    // The two flags start from opposite ends: the header counts as bad until a reader accepts it,
    // and the image as usable until something rules it out.
    bool imageOk = true;
    const DetectedFormat detected =
        detectImageFormat(file, fileName, sw.detectGenesis, sw.detectInterfile, sw.detectEcat7);
    // After a read error the detected format means nothing. Unknown keeps the readers from running
    // and leads to the error report further down.
    const ImageFormat format = file.ioFailed() ? ImageFormat::Unknown : detected.format;
    if (format != ImageFormat::Dicom && format != ImageFormat::Unknown) {
        if (isBuiltInFormat(format)) {
            readBuiltInFormat(format, file, fileName, data, hdrOk, imageOk, description);
        } else {
            // The reader opens the file itself.
            file.close();
            FrameOffsetTables tables;
            readForeignFormat(format, sw.verbose, sw.readEcatOffsetTables, data, hdrOk, imageOk, description, fileName,
                              tables);
            result.GECATJPEG_POS_TABLE = std::move(tables.GECATJPEG_POS_TABLE);
            result.GECATJPEG_SIZE_TABLE = std::move(tables.GECATJPEG_SIZE_TABLE);
        }
        // Tested before the flags are used: a read error has to be reported as such, not as a
        // header that could not be understood.
        if (file.ioFailed()) {
            ioFailure(result, fileName + ": " + file.errorText());
            return result;
        }
        result.status = statusOfFlags(hdrOk, imageOk);
        if (!hdrOk) result.message = std::string("The ") + formatName(format) + " header could not be read";
        return result;
    }
    // Room for a usual header in advance, as the walk appends one line per element.
    if (sw.verbose) description.reserve(16384);
    if (format == ImageFormat::Dicom) {
        // The walk keeps a reference to this object, so it has to stay alive until the last call
        // on the walk.
        const Switches walkSwitches{sw.readJpegTables, sw.verbose, sw.readColourTables};
        DicomWalk walk(file, data, result, walkSwitches, options, hdrOk, imageOk, description);
        walk.run(detected.dicomStart);
        // The walk may have left a message of its own that says where the bytes ran out, and that
        // one is kept.
        if (!hdrOk && result.message.empty()) result.message = "The file holds no DICOM header";
        // The walk judged the inflated copy. If the stream is whole but the copy was stopped at
        // its limit, a cut pixel value is the work of the limit and counts as complete.
        if (walk.deflated() && options.checkPixelData) {
            // The inflated data set may look whole; the file is whole only if the stream is.
            if (!walk.streamWhole())
                result.pixelData = PixelDataExtent::Cut;
            else if (walk.inflatedCapped() && result.pixelData == PixelDataExtent::Cut)
                result.pixelData = PixelDataExtent::Complete;
        }
        if (walk.deflated()) {
            // Offsets into the inflated data set mean nothing in the file itself.
            DICOMdata& d = data;
            d.IMAGESTART = d.NAMEPOS = d.SERIENAMEPOS = d.STUDYDATEPOS = d.ACCESSIONPOS = 0;
            d.CSAIMAGEHEADERINFOPOS = d.CSAIMAGEHEADERINFOSZ = 0;
            d.RLEREDOFFSET = d.RLEGREENOFFSET = d.RLEBLUEOFFSET = 0;
            d.RLEREDSZ = d.RLEGREENSZ = d.RLEBLUESZ = 0;
            d.COMPRESSOFFSET = d.COMPRESSSZ = 0;
            result.GECATJPEG_POS_TABLE.clear();
            result.GECATJPEG_SIZE_TABLE.clear();
        }
    } else if (!file.ioFailed()) {
        result.message = "Not a DICOM file";
    }
    // Tested last, so that a read error during the walk outweighs whatever status the walk arrived
    // at.
    if (file.ioFailed()) {
        ioFailure(result, fileName + ": " + file.errorText());
        return result;
    }
    // Without a header the image is never usable.
    result.status = hdrOk ? statusOfFlags(true, imageOk) : ReadStatus::NotRead;
    return result;
}

DicomReadResult capturedRead(const ReadSwitches& sw, DICOMdata& data, std::string& description,
                             std::string& fileName, const DicomReadOptions& options) {
    // Has to exist before the read starts, since it gathers the messages shown in the meantime.
    // The lines are moved into the result after the read, on failure as well.
    MessageCapture capture(options.showMessages);
    DicomReadResult result = readHeader(sw, data, description, fileName, options);
    result.messages = std::move(capture.lines);
    return result;
}

}  // namespace

DicomReadResult READ_DICOM_DATA(bool LREADJPEGTABLES, bool LVERBOSEREAD, bool LAUTODECAT7, bool LREADECATOFFSETTABLES,
                                bool LAUTODETECTINTERFILE, bool LAUTODETECTGENESIS, bool LREADCOLORTABLES,
                                DICOMdata& LDICOMDATA, bool& LHDROK, bool& LIMAGEFORMATOK, std::string& LDYNSTR,
                                std::string& LFILENAME, const DicomReadOptions& options) {
    const ReadSwitches sw{LREADJPEGTABLES,       LVERBOSEREAD,      LAUTODECAT7,     LREADECATOFFSETTABLES,
                          LAUTODETECTINTERFILE, LAUTODETECTGENESIS, LREADCOLORTABLES};
    DicomReadResult result = capturedRead(sw, LDICOMDATA, LDYNSTR, LFILENAME, options);
    // The two flags are derived from the status, so that callers of this older form and those who
    // look at the result get the same answer.
    flagsOfStatus(result.status, LHDROK, LIMAGEFORMATOK);
    return result;
}

// Reads a number stored as text, byte by byte, up to and including a "/" or a zero byte. Bytes
// that cannot belong to a number are dropped, so " 12.5/" gives 12.5. With nothing collected the
// answer is 0, and text that does not convert gives no value. The limit of 64 applies to the
// characters kept.
std::optional<double> SOMATOMFLOAT(BoundedFile& file) {
    std::string text;
    uint8_t c = 0;
    while (text.size() < 64 && file.read(&c, 1)) {
        if (inNumberSet(c)) text += static_cast<char>(c);
        if (c == '/' || c == 0) break;
    }
    if (text.empty()) return 0.0;
    return parseDouble(text);
}

// Works on a copy of the name, so the caller's string stays the same even if a separate header
// file is read. The description text is made and then dropped.
DicomReadResult readDicomHeader(const std::string& fileName, DICOMdata& data, const DicomReadOptions& options) {
    std::string name = fileName;
    std::string description;
    return capturedRead(ReadSwitches{}, data, description, name, options);
}

}  // namespace qv
