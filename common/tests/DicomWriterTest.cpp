/*
 * Checks the DICOM writer by the header bytes it builds, the files it leaves on disk and what
 * other readers make of them. Header tests start from a cleared record, change it, build the bytes
 * and step through them with a small element walk kept here, independent of the writer. File tests
 * write into a temporary folder that goes away with its owner, then compare sizes, contents and
 * the number of entries. The reader tests share one set of records, written first and then read by
 * dcmdump, pydicom or the system's own reader, so python3 with pydicom and the DCMTK tools must be
 * installed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/DicomReader.h"
#include "common/DicomUids.h"
#include "common/DicomWriter.h"
#include "common/tests/support/DicomValidation.h"

// Handed to posix_spawnp so that the child gets this process's environment, PATH and Python
// settings included.
extern char** environ;

namespace qv {
namespace {

namespace fs = std::filesystem;

// ---- test support -------------------------------------------------------------------

class TempFolder {
public:
    // mkdtemp replaces the six X's in place and creates the folder, so it needs the writable
    // buffer of tmpl and not a temporary's c_str(). Each object gets a folder of its own, and
    // tests running side by side do not meet.
    TempFolder() {
        std::string tmpl = (fs::temp_directory_path() / "qvwriter.XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    // Removes the folder with all its contents, also when a failed ASSERT returns early from the
    // test.
    ~TempFolder() { fs::remove_all(path_); }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    // Counts the direct entries only, without going into subfolders. Tests use the number to show
    // that a write left no extra file, such as a half-written one, beside the target.
    size_t entryCount() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(path_), fs::directory_iterator()));
    }

private:
    fs::path path_;
};

// Reads in binary mode so that pixel bytes and NULs arrive unchanged. A file that cannot be opened
// gives an empty string, not an error.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RunResult {
    // Stays -1 when the program could not be started, and is set to -1 when a signal ended it, so
    // a test for 0 fails in both cases.
    int status = -1;
    std::string out, err;
};

// Runs a program with an argument vector (no shell), its output caught in files.
RunResult run(const std::vector<std::string>& argv, const TempFolder& dir) {
    // Both names are fixed within the folder, so calls sharing a folder must follow one another,
    // as they do here.
    const std::string outPath = (dir / "run.out").string(), errPath = (dir / "run.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 of the child go straight to files. With pipes, a child that fills one
    // while the parent reads the other would block; files need no reading until the child has
    // ended.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    // The interface wants char* although it does not change the texts. The pointers refer to the
    // strings in argv, which outlive the call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The argument list must end with a null pointer, which is how the child's argument count is
    // found.
    args.push_back(nullptr);
    RunResult r;
    pid_t pid;
    // The p variant searches PATH for a bare name such as dcmdump; a name with a slash, such as
    // /usr/bin/python3, is taken as it stands.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        // Waiting comes before the output is read, as the files are complete only once the child
        // has ended.
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = readText(outPath);
    r.err = readText(errPath);
    // The captured output is deleted again so that the folder holds only the files the test itself
    // put there.
    fs::remove(outPath);
    fs::remove(errPath);
    return r;
}

// A minimal little-endian element walk over the writer's output, up to the pixel element.
struct Element {
    uint16_t group, element;
    std::string vr;  // empty in implicit VR
    std::string value;
    // Header plus value, the number a group length adds up. A 20-byte UI value in explicit VR has
    // an 8-byte header and counts 28.
    size_t encodedSize;
};
// Result of one pass over a header. The pixel element is not in the list: only its length and the
// offset of its data are kept, since the pixels themselves are not part of the header bytes.
struct Walk {
    std::vector<Element> elements;
    uint32_t pixelLength = 0;
    size_t pixelOffset = 0;  // offset of the first pixel byte
    // True only if the pixel element was reached and its header ends exactly at the end of the
    // buffer. Tests check this first, because a walk that stopped early would make elements look
    // absent.
    bool complete = false;
};

// Steps from element to element by header size plus length, so one wrong length puts all later
// steps off and normally leaves the walk incomplete.
Walk walk(const std::vector<uint8_t>& b, bool explicitVr) {
    Walk w;
    // Explicit VR output starts with a 128-byte preamble and the four letters DICM, and 128 + 4 =
    // 132. The implicit form begins directly with its first element.
    size_t at = explicitVr ? 132 : 0;
    // The low byte comes first, and the shift binds tighter than the or: bytes 10 00 give 0x0010.
    // u32 joins two such halves, the low half first.
    auto u16 = [&](size_t i) { return static_cast<uint32_t>(b[i] | b[i + 1] << 8); };
    auto u32 = [&](size_t i) { return u16(i) | u16(i + 2) << 16; };
    while (at + 8 <= b.size()) {
        Element e{static_cast<uint16_t>(u16(at)), static_cast<uint16_t>(u16(at + 2)), "", "", 0};
        size_t head;
        uint32_t length;
        if (explicitVr) {
            e.vr.assign(reinterpret_cast<const char*>(&b[at + 4]), 2);
            // These VRs carry two reserved bytes after the VR and then a 32-bit length at offset
            // 8, which makes 12 bytes. The others have a 16-bit length at offset 6 and a header of
            // 8 bytes.
            bool longForm = e.vr == "OB" || e.vr == "OW" || e.vr == "SQ" || e.vr == "UN" || e.vr == "UT";
            head = longForm ? 12 : 8;
            length = longForm ? u32(at + 8) : u16(at + 6);
        } else {
            // Implicit VR has no VR field: four bytes of tag are followed by a 32-bit length.
            head = 8;
            length = u32(at + 4);
        }
        // Must come before the bounds check below, because the pixel element announces bytes that
        // are not in the buffer and would look like an overrun.
        if (e.group == 0x7FE0 && e.element == 0x0010) {
            w.pixelLength = length;
            w.pixelOffset = at + head;
            w.complete = w.pixelOffset == b.size();
            return w;
        }
        // A value reaching past the end stops the walk with complete still false, so the caller
        // sees the damage and no bytes outside the buffer are copied.
        if (at + head + length > b.size()) return w;
        e.value.assign(reinterpret_cast<const char*>(&b[at + head]), length);
        e.encodedSize = head + length;
        w.elements.push_back(e);
        at += head + length;
    }
    return w;
}

// Gives the first match or null when the element is absent. The pointer leads into w.elements, so
// it is good only while that Walk lives and stays unchanged. The pixel element itself cannot be
// found this way, but its group length can.
const Element* find(const Walk& w, uint16_t group, uint16_t element) {
    for (const auto& e : w.elements) {
        if (e.group == group && e.element == element) return &e;
    }
    return nullptr;
}

uint32_t valueU32(const std::string& v) {
    uint32_t x = 0;
    // The cast to uint8_t comes first, as a plain char may be signed and a byte such as 0xFC would
    // otherwise spread ones over the upper bits. Bytes 0C 00 02 00 give 0x0002000C, or 131084; a
    // shorter value counts as zero-filled.
    for (size_t i = 0; i < v.size() && i < 4; ++i) x |= static_cast<uint32_t>(static_cast<uint8_t>(v[i])) << (8 * i);
    return x;
}

// Every group length equals the bytes of the group's other elements (for 7FE0: the pixel
// element's header and its pixels).
void expectGroupLengthsConsistent(const Walk& w, bool explicitVr) {
    // Comparing whole maps also catches a group that has elements but no length, or a length
    // without elements, since the keys must agree too.
    std::map<uint16_t, uint32_t> declared, counted;
    for (const auto& e : w.elements) {
        // The group length element does not count itself; it only states how many bytes of its
        // group follow it.
        if (e.element == 0) {
            declared[e.group] = valueU32(e.value);
        } else {
            counted[e.group] += static_cast<uint32_t>(e.encodedSize);
        }
    }
    // The walk leaves the pixel element out of its list, so its header and data are added by hand.
    // The header is 12 bytes in explicit VR because OB and OW use the long form.
    counted[0x7FE0] += (explicitVr ? 12 : 8) + w.pixelLength;
    EXPECT_EQ(declared, counted);
}

// Starting point of the cases: a default record with only the byte order set, so whatever a test
// expects beyond the defaults comes from its own changes.
DICOMdata clearedLittleEndian() {
    DICOMdata d;
    d.LITTLE_ENDIAN_ = 1;
    return d;
}

// Builds the two bytes of a 16-bit value, low byte first: 0xFC00 becomes 00 FC. The braces make a
// string of exactly two characters, so a zero byte is kept.
std::string bytes2(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// ---- the header's elements --------------------------------------------------------------

TEST(DicomWriter, ElementValuesFollowTheRecord) {
    // Its odd length is the point: DICOM values have an even length, and a UID is filled up with a
    // NUL where a text gets a blank.
    const std::string uid25 = "1.2.826.0.1.3680043.2.113";  // 25 characters
    struct Case {
        const char* what;
        // A plain function pointer, so only lambdas without captures fit. That is why the case for
        // the 25-character UID spells the UID out again and does not use the constant above.
        void (*change)(DICOMdata&);
        uint16_t group, element;
        // An empty string and nullopt are different outcomes: the first demands an element of
        // length zero, the second demands that the tag does not occur.
        std::optional<std::string> value;  // nullopt: element absent
    };
    // Expected values are the raw bytes, padding included: "NO NAME" has 7 characters and becomes
    // 8. Half a kV rounds to 0 and 1.5 to 2, but the rounding only decides whether the element is
    // written; its value stays 1.500000. A position gets six decimals unless that exceeds 16
    // characters: 1e12 + 0.25 would take 20, so it is shortened to 1000000000000.25, which takes
    // exactly 16. The largest value 70000 keeps 70000 - 65536 = 4464. Seconds of 67 or an hour of
    // 25 make a time unknown.
    const Case cases[] = {
        {"cleared record names no patient", [](DICOMdata&) {}, 0x0010, 0x0010, "NO NAME "},
        {"cleared record has no patient ID", [](DICOMdata&) {}, 0x0010, 0x0020, "NO ID "},
        {"empty name", [](DICOMdata& d) { d.PATIENTNAME.clear(); }, 0x0010, 0x0010, "NO NAME "},
        {"empty ID", [](DICOMdata& d) { d.PATIENTID.clear(); }, 0x0010, 0x0020, "NO ID "},
        {"zero kV leaves kVp out", [](DICOMdata&) {}, 0x0018, 0x0060, std::nullopt},
        {"zero TR leaves TR out", [](DICOMdata&) {}, 0x0018, 0x0080, std::nullopt},
        {"zero TR leaves TE out", [](DICOMdata& d) { d.TE = 5; }, 0x0018, 0x0081, std::nullopt},
        {"zero TR leaves TI out", [](DICOMdata& d) { d.TI = 5; }, 0x0018, 0x0082, std::nullopt},
        {"zero mA leaves the current out", [](DICOMdata&) {}, 0x0018, 0x1151, std::nullopt},
        {"no institution", [](DICOMdata&) {}, 0x0008, 0x0080, std::nullopt},
        {"no institution address", [](DICOMdata&) {}, 0x0008, 0x0081, std::nullopt},
        {"empty accession is there, empty", [](DICOMdata& d) { d.ACCESSION.clear(); }, 0x0008, 0x0050, ""},
        {"eight-character date unpadded", [](DICOMdata&) {}, 0x0008, 0x0020, "20020202"},
        {"seven-character name gets a blank", [](DICOMdata& d) { d.PATIENTNAME = "DOE^JON"; }, 0x0010, 0x0010,
         "DOE^JON "},
        {"25-character UID gets a NUL", [](DICOMdata& d) { d.SERIETAG = "1.2.826.0.1.3680043.2.113"; }, 0x0020,
         0x000E, uid25 + '\0'},
        {"instance UID is SOP UID and image number", [](DICOMdata& d) { d.SOPUID = "1.2.3."; d.IMAGENUM = 17; },
         0x0008, 0x0018, std::string("1.2.3.17")},
        {"row spacing first", [](DICOMdata& d) { d.XYZMM[1] = 0.5; d.XYZMM[2] = 0.75; }, 0x0028, 0x0030,
         "0.750000\\0.500000 "},
        {"window centre F1", [](DICOMdata& d) { d.WINDOWCENTER = 40; d.WINDOWWIDTH = 80; }, 0x0028, 0x1050, "40.0"},
        {"no window width, no window", [](DICOMdata& d) { d.WINDOWCENTER = 40; }, 0x0028, 0x1050, std::nullopt},
        {"window width F1", [](DICOMdata& d) { d.WINDOWWIDTH = 400; }, 0x0028, 0x1051, "400.0 "},
        {"slope 1 in G", [](DICOMdata& d) { d.INTENSCALE = 1.0f; }, 0x0028, 0x1053, "1 "},
        {"slope 0.5 in G", [](DICOMdata& d) { d.INTENSCALE = 0.5f; }, 0x0028, 0x1053, "0.5 "},
        {"slope 1/3 in G", [](DICOMdata& d) { d.INTENSCALE = 1.0f / 3; }, 0x0028, 0x1053, "0.33333334"},
        {"intercept F3", [](DICOMdata& d) { d.INTENINTERCEPT = -1024; }, 0x0028, 0x1052, "-1024.000 "},
        {"half a kV rounds to 0", [](DICOMdata& d) { d.KV = 0.5f; }, 0x0018, 0x0060, std::nullopt},
        {"1.5 kV rounds to 2", [](DICOMdata& d) { d.KV = 1.5f; }, 0x0018, 0x0060, "1.500000"},
        {"kVp F6", [](DICOMdata& d) { d.KV = 120; }, 0x0018, 0x0060, "120.000000"},
        {"TR brings TE", [](DICOMdata& d) { d.TR = 2000; d.TE = 4.6f; }, 0x0018, 0x0081, "4.600000"},
        {"TR brings TI", [](DICOMdata& d) { d.TR = 2000; }, 0x0018, 0x0082, "0.000000"},
        {"mA F0", [](DICOMdata& d) { d.MA = 250.2f; }, 0x0018, 0x1151, "250 "},
        {"slice spacing adds the gap", [](DICOMdata& d) { d.XYZMM[3] = 5; d.SPACING = 0.5f; }, 0x0018, 0x0088,
         "5.500000"},
        {"diameter is columns times spacing", [](DICOMdata& d) { d.XYZDIM[1] = 512; d.XYZMM[1] = 0.5; }, 0x0018,
         0x1100, "256.000000"},
        {"position joined", [](DICOMdata& d) { d.XYZLOC[1] = -125.5; d.XYZLOC[2] = 3; d.XYZLOC[3] = -0.0000001; },
         0x0020, 0x0032, "-125.500000\\3.000000\\0.000000 "},
        {"position too wide for 16 characters is shortened", [](DICOMdata& d) { d.XYZLOC[1] = 1e12 + 0.25; },
         0x0020, 0x0032, "1000000000000.25\\0.000000\\0.000000"},
        {"huge position takes the exponent form", [](DICOMdata& d) { d.XYZLOC[1] = -1.5e20; }, 0x0020, 0x0032,
         "-1.5e+20\\0.000000\\0.000000"},
        {"long exponent form is cut to 16 characters", [](DICOMdata& d) { d.XYZLOC[1] = -1.0 / 3 * 1e20; }, 0x0020,
         0x0032, "-3.333333333e+19\\0.000000\\0.000000"},
        {"negative smallest value is its two's complement", [](DICOMdata& d) { d.MININTENSITY = -1024; }, 0x0028,
         0x0106, bytes2(0xFC00)},
        {"largest value keeps its low 16 bits", [](DICOMdata& d) { d.MAXINTENSITY = 70000; }, 0x0028, 0x0107,
         bytes2(70000 & 0xFFFF)},
        {"negative rows keep their low 16 bits", [](DICOMdata& d) { d.XYZDIM[2] = -1; }, 0x0028, 0x0010,
         bytes2(0xFFFF)},
        {"big-endian record still names little endian", [](DICOMdata& d) { d.LITTLE_ENDIAN_ = 0; }, 0x0002, 0x0010,
         std::string("1.2.840.10008.1.2.1") + '\0'},
        {"big-endian record keeps the little-endian high bit", [](DICOMdata& d) { d.LITTLE_ENDIAN_ = 0; }, 0x0028,
         0x0102, bytes2(15)},
        {"12 bits stored", [](DICOMdata& d) { d.STOREDBITS_PER_PIXEL = 12; }, 0x0028, 0x0102, bytes2(11)},
        {"monochrome", [](DICOMdata&) {}, 0x0028, 0x0004, "MONOCHROME2 "},
        {"monochrome has no planar configuration", [](DICOMdata&) {}, 0x0028, 0x0006, std::nullopt},
        {"monochrome is signed", [](DICOMdata&) {}, 0x0028, 0x0103, bytes2(1)},
        {"colour", [](DICOMdata& d) { d.SAMPLESPERPIXEL = 3; }, 0x0028, 0x0004, "RGB "},
        {"colour has a planar configuration", [](DICOMdata& d) { d.SAMPLESPERPIXEL = 3; d.PLANARCONFIG = 1; },
         0x0028, 0x0006, bytes2(1)},
        {"colour is unsigned", [](DICOMdata& d) { d.SAMPLESPERPIXEL = 3; }, 0x0028, 0x0103, bytes2(0)},
        {"implementation class", [](DICOMdata&) {}, 0x0002, 0x0012, std::string(IMPLEMENTATIONCLASSUID)},
        // Type 2: there, empty when unknown.
        {"unknown referring physician", [](DICOMdata&) {}, 0x0008, 0x0090, ""},
        {"referring physician", [](DICOMdata& d) { d.REFERRINGPHYSICIAN = "WHO^DR"; }, 0x0008, 0x0090, "WHO^DR"},
        {"position reference indicator", [](DICOMdata&) {}, 0x0020, 0x1040, ""},
        {"unknown study ID", [](DICOMdata&) {}, 0x0020, 0x0010, ""},
        {"patient orientation", [](DICOMdata&) {}, 0x0020, 0x0020, ""},
        {"an MR image states no kVp", [](DICOMdata&) {}, 0x0018, 0x0060, std::nullopt},
        {"a CT image states its kVp unknown", [](DICOMdata& d) { d.MEDIAUID = "1.2.840.10008.5.1.4.1.1.2"; }, 0x0018,
         0x0060, ""},
        // UIDs without the pad a reading left on them.
        {"UID pad read as a dot", [](DICOMdata& d) { d.STUDYTAG = "1.2.3."; }, 0x0020, 0x000D, std::string("1.2.3") + '\0'},
        {"UID pad read as a blank", [](DICOMdata& d) { d.SERIETAG = "1.2.34 "; }, 0x0020, 0x000E, "1.2.34"},
        {"class UID pad read as a dot", [](DICOMdata& d) { d.MEDIAUID = "1.2.840.10008.5.1.4.1.1.2."; }, 0x0008, 0x0016,
         std::string("1.2.840.10008.5.1.4.1.1.2") + '\0'},
        // Times as DICOM writes them.
        {"default study time", [](DICOMdata&) {}, 0x0008, 0x0030, "124500.000000 "},
        {"colons", [](DICOMdata& d) { d.STUDYTIME = "14:03:22"; }, 0x0008, 0x0030, "140322"},
        {"the reader's fraction", [](DICOMdata& d) { d.ACQTIME = "101112:50 "; }, 0x0008, 0x0032, "101112.50 "},
        {"no time of day is an unknown study time", [](DICOMdata& d) { d.STUDYTIME = "124567.000000"; }, 0x0008,
         0x0030, ""},
        {"no time of day leaves the content time out", [](DICOMdata& d) { d.IMGTIME = "25"; }, 0x0008, 0x0033,
         std::nullopt},
        {"the study keeps its date", [](DICOMdata& d) { d.contentDate = "20240305"; }, 0x0008, 0x0020, "20020202"},
        {"series date of the content", [](DICOMdata& d) { d.contentDate = "20240305"; }, 0x0008, 0x0021, "20240305"},
        {"content date", [](DICOMdata& d) { d.contentDate = "20240305"; }, 0x0008, 0x0023, "20240305"},
        {"no conversion type", [](DICOMdata&) {}, 0x0008, 0x0064, std::nullopt},
        {"conversion type", [](DICOMdata& d) { d.conversionType = "WSD"; }, 0x0008, 0x0064, "WSD "},
        {"rescale type", [](DICOMdata& d) { d.rescaleType = "US"; }, 0x0028, 0x1054, "US"},
        {"colour has no window", [](DICOMdata& d) { d.SAMPLESPERPIXEL = 3; }, 0x0028, 0x1050, std::nullopt},
        {"colour has no rescale", [](DICOMdata& d) { d.SAMPLESPERPIXEL = 3; }, 0x0028, 0x1052, std::nullopt},
        // Texts beyond ASCII are UTF-8, and the header says so.
        {"ASCII names no character set", [](DICOMdata&) {}, 0x0008, 0x0005, std::nullopt},
        {"UTF-8 name names its character set", [](DICOMdata& d) { d.PATIENTNAME = "M\xC3\xBCller"; }, 0x0008, 0x0005,
         "ISO_IR 192"},
        {"UTF-8 name as it is", [](DICOMdata& d) { d.PATIENTNAME = "M\xC3\xBCller"; }, 0x0010, 0x0010,
         "M\xC3\xBCller "},
        {"UTF-8 description names its character set", [](DICOMdata& d) { d.SERIENAME = "Sch\xC3\xA4" "del"; }, 0x0008,
         0x0005, "ISO_IR 192"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case, so that one change cannot leak into the next.
        DICOMdata d = clearedLittleEndian();
        c.change(d);
        DicomHeaderBytes h = buildDicomHeader(d, true);
        // An ASSERT leaves the whole test, so after a refusal or an incomplete walk the remaining
        // cases do not run.
        ASSERT_EQ(h.refusal, "");
        Walk w = walk(h.bytes, true);
        ASSERT_TRUE(w.complete);
        // Repeated in each case because elements come and go with the record, and each one must be
        // counted in its group's length.
        expectGroupLengthsConsistent(w, true);
        const Element* e = find(w, c.group, c.element);
        // Absence is tested only here, after the walk has proved complete, so a null pointer does
        // mean that the writer left the element out.
        if (!c.value) {
            EXPECT_EQ(e, nullptr);
        } else {
            ASSERT_NE(e, nullptr);
            // The comparison is by std::string and so covers the length and any NUL pad at the
            // end.
            EXPECT_EQ(e->value, *c.value);
        }
    }
}

// Only the size in IMAGESZ matters here: buildDicomHeader gets no pixels, and its output ends
// where they would start.
TEST(DicomWriter, HeaderLayoutAndPixelElement) {
    struct Case {
        const char* what;
        bool dicom3;
        // An imageSize of 131072 does not fit into 16 bits and so proves the 32-bit length. The
        // odd 27 must appear unchanged, as the length is expected without a pad byte.
        int allocated, stored, imageSize;
        const char* pixelVr;
    };
    // The pixel VR follows the allocated bits, not the stored ones: 12 stored bits in 16 are OW, 8
    // allocated bits are OB. The ACR-NEMA case has no VR at all, hence the empty text.
    const Case cases[] = {
        {"16-bit words", true, 16, 16, 131072, "OW"},
        {"12 of 16 bits are still words", true, 16, 12, 8, "OW"},
        {"bytes", true, 8, 8, 27, "OB"},
        {"ACR-NEMA", false, 16, 16, 8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DICOMdata d = clearedLittleEndian();
        d.ALLOCBITS_PER_PIXEL = c.allocated;
        d.STOREDBITS_PER_PIXEL = c.stored;
        d.IMAGESZ = c.imageSize;
        DicomHeaderBytes h = buildDicomHeader(d, c.dicom3);
        ASSERT_EQ(h.refusal, "");
        if (c.dicom3) {
            // The preamble must be 128 zero bytes, directly followed by the DICM mark that the
            // walk skips without looking at it.
            EXPECT_EQ(std::string(h.bytes.begin(), h.bytes.begin() + 128), std::string(128, '\0'));
            EXPECT_EQ(std::string(h.bytes.begin() + 128, h.bytes.begin() + 132), "DICM");
        }
        Walk w = walk(h.bytes, c.dicom3);
        ASSERT_TRUE(w.complete);
        EXPECT_EQ(w.pixelOffset, h.bytes.size());
        EXPECT_EQ(w.pixelLength, static_cast<uint32_t>(c.imageSize));
        expectGroupLengthsConsistent(w, c.dicom3);
        ASSERT_NE(find(w, 0x7FE0, 0x0000), nullptr);
        // The group length covers the pixel element's header and data: 131072 + 12 = 131084 in
        // explicit VR, and 8 + 8 = 16 for the ACR-NEMA case.
        EXPECT_EQ(valueU32(find(w, 0x7FE0, 0x0000)->value), static_cast<uint32_t>(c.imageSize + (c.dicom3 ? 12 : 8)));
        if (c.dicom3) {
            // The last 12 bytes are the pixel element's header: four of tag, two of VR, two
            // reserved, four of length. The VR is therefore at offsets 4 and 5 from there.
            EXPECT_EQ(std::string(h.bytes.end() - 12 + 4, h.bytes.end() - 12 + 6), c.pixelVr);
            EXPECT_EQ(w.elements.front().group, 0x0002);
            // The recognition code belongs to the ACR-NEMA form only; a DICOM file is known by its
            // DICM mark and its group 2.
            EXPECT_EQ(find(w, 0x0008, 0x0010), nullptr);
        } else {
            EXPECT_EQ(w.elements.front().group, 0x0008);
            // Asserted before the indexing below, which would otherwise read past a shorter list.
            ASSERT_GE(w.elements.size(), 3u);
            // Order is checked by position: the first element is in group 8, and the image type
            // and the recognition code follow as second and third.
            EXPECT_EQ(w.elements[1].element, 0x0008);
            EXPECT_EQ(w.elements[2].element, 0x0010);
            EXPECT_EQ(w.elements[2].value, "ACR-NEMA 2.0");
        }
    }
}

// ---- files --------------------------------------------------------------------------

TEST(DicomWriter, EmptyFileNameWritesNothingButGivesTheLength) {
    // An empty name asks only for the header length. Callers can then plan offsets before a file
    // exists, which works only if the later real write reports the same number.
    TempFolder dir;
    DICOMdata d = clearedLittleEndian();
    d.IMAGESZ = 4;
    int32_t lengthOnly = -1, written = -1;
    EXPECT_TRUE(WRITE_DICOM("", d, lengthOnly, true));
    EXPECT_EQ(dir.entryCount(), 0u);
    const std::vector<uint8_t> pixels{1, 2, 3, 4};
    ASSERT_TRUE(WRITE_DICOM((dir / "a.dcm").string(), d, written, true, pixels));
    EXPECT_EQ(lengthOnly, written);
    // LSZ is the header length without the pixels, so the file is 4 bytes longer than it.
    EXPECT_EQ(fs::file_size(dir / "a.dcm"), static_cast<uintmax_t>(written + 4));
    // The pixels must start exactly at the reported length and reach the end of the file.
    EXPECT_EQ(readText(dir / "a.dcm").substr(static_cast<size_t>(written)), std::string("\1\2\3\4"));

    // Without pixels the caller appends them at LSZ.
    ASSERT_TRUE(WRITE_DICOM((dir / "b.dcm").string(), d, written, true));
    EXPECT_EQ(fs::file_size(dir / "b.dcm"), static_cast<uintmax_t>(written));
    // Just the two named files, so neither write left a temporary file behind.
    EXPECT_EQ(dir.entryCount(), 2u);
}

// A write that fails must return false, set the length to 0, say why on standard output and leave
// the existing file as it was.
TEST(DicomWriter, RefusedRecordsAndFailedWritesLeaveTheOldFile) {
    struct Case {
        const char* what;
        void (*change)(DICOMdata&);
        // False sets IMAGESZ to 6 while the pixel vector still has 4 bytes; all other cases keep
        // both at 4 so that only their own change can cause the refusal.
        bool pixelsMatch;
        const char* messagePart;
    };
    // Each limit is passed by a small step or clearly: 63 characters of SOP UID plus "12" make 65,
    // one beyond 64, and 70000 characters exceed the 65535 a 16-bit length can state. The joined
    // UID is reported under (0002,0003), the place in group 2 where it is used first.
    const Case cases[] = {
        {"UID beyond 64 characters", [](DICOMdata& d) { d.STUDYTAG = std::string(65, '1'); }, true,
         "UID (0020,000D) is longer than 64 characters"},
        {"SOP UID made too long by the image number",
         [](DICOMdata& d) { d.SOPUID = std::string(63, '1'); d.IMAGENUM = 12; }, true, "UID (0002,0003)"},
        {"not a number", [](DICOMdata& d) { d.LOCATION = NAN; }, true, "(0020,1041) is not a number"},
        {"infinite slope", [](DICOMdata& d) { d.INTENSCALE = INFINITY; }, true, "(0028,1053) is not a number"},
        {"text too long for a 16-bit length", [](DICOMdata& d) { d.STUDDESCRIPT = std::string(70000, 'a'); }, true,
         "(0008,1030) is too long"},
        {"pixel count not the image size", [](DICOMdata&) {}, false, "4 pixel bytes, the header announces 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string name = (dir / "img.dcm").string();
        { std::ofstream(name) << "old"; }
        DICOMdata d = clearedLittleEndian();
        d.IMAGESZ = c.pixelsMatch ? 4 : 6;
        c.change(d);
        // Starts at a value the writer must overwrite, so the check for 0 below cannot pass by
        // accident.
        int32_t lsz = -1;
        const std::vector<uint8_t> pixels{1, 2, 3, 4};
        testing::internal::CaptureStdout();
        EXPECT_FALSE(WRITE_DICOM(name, d, lsz, true, pixels));
        std::string out = testing::internal::GetCapturedStdout();
        // rfind with position 0 looks only at the start of the text, so the message must begin
        // with these words and the file name.
        EXPECT_EQ(out.rfind("Unable to write DICOM file " + name + ": ", 0), 0u) << out;
        EXPECT_NE(out.find(c.messagePart), std::string::npos) << out;
        EXPECT_EQ(lsz, 0);
        EXPECT_EQ(readText(name), "old");
        // The count rules out a temporary file left beside the old one.
        EXPECT_EQ(dir.entryCount(), 1u);
    }

    // Here the record is good and the failure comes from the system, as the folder "missing" does
    // not exist. The message must pass on the system's own reason, and the length must again be 0.
    TempFolder dir;
    int32_t lsz = -1;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WRITE_DICOM((dir / "missing/img.dcm").string(), clearedLittleEndian(), lsz, true));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("No such file or directory"), std::string::npos);
    EXPECT_EQ(lsz, 0);
}

// The old file is far longer than the new one. Overwriting in place without cutting it would leave
// a tail of x's, which the size check would show.
TEST(DicomWriter, ReplacesAnExistingFileWhole) {
    TempFolder dir;
    const std::string name = (dir / "img.dcm").string();
    { std::ofstream(name) << std::string(100000, 'x'); }
    DICOMdata d = clearedLittleEndian();
    d.IMAGESZ = 2;
    int32_t lsz = 0;
    ASSERT_TRUE(WRITE_DICOM(name, d, lsz, true, std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(fs::file_size(name), static_cast<uintmax_t>(lsz + 2));
    EXPECT_EQ(dir.entryCount(), 1u);
}

// ---- real readers -------------------------------------------------------------------------

struct ReaderCase {
    // One record with its pixels and what readers must find. pydicom and the system's reader are
    // tested on the same cases, so a change here affects both tests.
    const char* what;
    bool dicom3;
    DICOMdata record;
    std::vector<uint8_t> pixels;
    // Sum of all samples as integers. It shows a wrong byte order, sign or width without listing
    // every pixel.
    long long pixelSum;
    std::map<std::string, std::string> expected;  // pydicom keyword -> value
};

// Writes each value as two bytes, low byte first, negative ones in two's complement: -5 is 0xFFFB
// and becomes FB FF. Values outside 16 bits would lose their upper part.
std::vector<uint8_t> int16Pixels(const std::vector<int>& values) {
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    return out;
}

// Builds the cases anew on each call, so a test may not disturb another's records.
std::vector<ReaderCase> readerCases() {
    std::vector<ReaderCase> cases;
    {
        ReaderCase c{"cleared record", true, clearedLittleEndian(), {}, 0, {}};
        // Index 1 holds the columns and index 2 the rows; index 0 is not used. With 4 and 3
        // different, swapped dimensions would show.
        c.record.XYZDIM[1] = 4;
        c.record.XYZDIM[2] = 3;
        std::vector<int> v;
        for (int i = 0; i < 12; ++i) v.push_back(i * 100);
        c.pixels = int16Pixels(v);
        // 100 times the sum of 0 to 11, which is 66.
        c.pixelSum = 6600;
        // Must equal the number of pixel bytes, here 24, or WRITE_DICOM refuses the record.
        c.record.IMAGESZ = static_cast<int32_t>(c.pixels.size());
        // Values as pydicom gives them, without pad characters; "<absent>" is what the script
        // prints for a missing element. The instance UID ends in 1 because the image number is
        // appended to the default UID.
        c.expected = {{"PatientName", "NO NAME"},
                      {"PatientID", "NO ID"},
                      {"StudyDate", "20020202"},
                      {"AccessionNumber", "1"},
                      {"Manufacturer", "MARVOLT"},
                      {"ManufacturerModelName", "QUOVERA"},
                      {"KVP", "<absent>"},
                      {"RepetitionTime", "<absent>"},
                      {"XRayTubeCurrent", "<absent>"},
                      {"Rows", "3"},
                      {"Columns", "4"},
                      {"TransferSyntaxUID", "1.2.840.10008.1.2.1"},
                      {"SOPInstanceUID", std::string(DEFAULTSOPINSTANCEUID) + "1"},
                      {"MediaStorageSOPInstanceUID", std::string(DEFAULTSOPINSTANCEUID) + "1"},
                      {"SOPClassUID", "1.2.840.10008.5.1.4.1.1.4"}};
        cases.push_back(c);
    }
    {
        ReaderCase c{"CT map, 12 of 16 bits, signed", true, clearedLittleEndian(), {}, 0, {}};
        DICOMdata& d = c.record;
        d.MODALITY = "CT";
        d.MEDIAUID = "1.2.840.10008.5.1.4.1.1.2";
        d.PATIENTNAME = "DOE^JON";
        d.PATIENTID = "P-1";
        d.ACCESSION.clear();
        d.STUDYTAG = "1.2.826.0.1.3680043.2.113";
        d.SERIETAG = "1.2.826.0.1.3680043.2.113.2";
        d.FRAMEOFREF = "1.2.826.0.1.3680043.2.113.3";
        d.SERIENAME = "CBF";
        d.SERIESNUM = 4001;
        d.IMAGENUM = 7;
        d.XYZDIM[1] = 5;
        d.XYZDIM[2] = 3;
        // Different spacings on purpose: the file names the row spacing first, so index 2 comes
        // before index 1 and the expected text is 0.75\0.5.
        d.XYZMM[1] = 0.5;
        d.XYZMM[2] = 0.75;
        d.XYZMM[3] = 5;
        d.XYZLOC[1] = -125.5;
        d.XYZLOC[2] = -130.25;
        d.XYZLOC[3] = 42;
        // Elements 1 to 6 hold the row direction and then the column direction, so ones at 1 and 5
        // give 1\0\0\0\1\0.
        d.XYZXYZ[1] = 1;
        d.XYZXYZ[5] = 1;
        d.KV = 120;
        d.MA = 250;
        // Twelve stored bits put the high bit at 11 and give a signed range of -2048 to 2047,
        // which holds all the pixels below.
        d.STOREDBITS_PER_PIXEL = 12;
        d.MININTENSITY = -1024;
        d.MAXINTENSITY = 2047;
        d.WINDOWCENTER = 40;
        d.WINDOWWIDTH = 400;
        d.INTENINTERCEPT = -1024;
        d.INTENSCALE = 0.5f;
        std::vector<int> v;
        long long sum = 0;
        for (int i = 0; i < 15; ++i) {
            // Alternates between both ends of the range: 2047, -1023, 2045, -1021 and so on. The
            // sum is 9201. Read as unsigned, the negative values would make it far larger.
            int x = i % 2 ? -1024 + i : 2047 - i;
            v.push_back(x);
            sum += x;
        }
        c.pixels = int16Pixels(v);
        // The sum is of stored values; pydicom's pixel_array does not apply the slope and
        // intercept set above.
        c.pixelSum = sum;
        d.IMAGESZ = static_cast<int32_t>(c.pixels.size());
        c.expected = {{"PatientName", "DOE^JON"},
                      {"AccessionNumber", ""},
                      {"SeriesInstanceUID", "1.2.826.0.1.3680043.2.113.2"},
                      {"SOPInstanceUID", std::string(DEFAULTSOPINSTANCEUID) + "7"},
                      {"SeriesNumber", "4001"},
                      {"InstanceNumber", "7"},
                      {"KVP", "120.0"},
                      {"XRayTubeCurrent", "250"},
                      {"PixelSpacing", "0.75\\0.5"},
                      {"SliceThickness", "5.0"},
                      {"ImagePositionPatient", "-125.5\\-130.25\\42.0"},
                      {"ImageOrientationPatient", "1.0\\0.0\\0.0\\0.0\\1.0\\0.0"},
                      {"HighBit", "11"},
                      {"PixelRepresentation", "1"},
                      {"SmallestImagePixelValue", "-1024"},
                      {"LargestImagePixelValue", "2047"},
                      {"WindowCenter", "40.0"},
                      {"WindowWidth", "400.0"},
                      {"RescaleIntercept", "-1024.0"},
                      {"RescaleSlope", "0.5"}};
        cases.push_back(c);
    }
    {
        ReaderCase c{"film page, 8-bit RGB", true, clearedLittleEndian(), {}, 0, {}};
        DICOMdata& d = c.record;
        d.MEDIAUID = "1.2.840.10008.5.1.4.1.1.7";
        d.MODALITY = "OT";
        // An empty image type leaves its element out, which the expected "<absent>" checks.
        d.IMAGETYPE.clear();
        d.SAMPLESPERPIXEL = 3;
        d.PLANARCONFIG = 0;
        d.ALLOCBITS_PER_PIXEL = 8;
        d.STOREDBITS_PER_PIXEL = 8;
        // 0xFFFFFF does not fit the 16-bit element; its low 16 bits are 65535, the expected value.
        d.MAXINTENSITY = 16777215;
        d.XYZDIM[1] = 4;
        d.XYZDIM[2] = 2;
        d.SERIESNUM = 99999;
        // 4 columns x 2 rows x 3 samples are 24 bytes, running from 0 to 230, so none wraps. Their
        // sum is 10 x 276 = 2760.
        for (int i = 0; i < 24; ++i) c.pixels.push_back(static_cast<uint8_t>(i * 10));
        c.pixelSum = 2760;
        d.IMAGESZ = 24;
        c.expected = {{"PhotometricInterpretation", "RGB"}, {"PlanarConfiguration", "0"},
                      {"PixelRepresentation", "0"},         {"LargestImagePixelValue", "65535"},
                      {"ImageType", "<absent>"},            {"BitsAllocated", "8"},
                      {"HighBit", "7"}};
        cases.push_back(c);
    }
    {
        ReaderCase c{"ACR-NEMA with TR", false, clearedLittleEndian(), {}, 0, {}};
        // TE and TI are written only with a TR other than zero, so this value is what brings the
        // two below into the file.
        c.record.TR = 2000;
        c.record.TE = 4.6f;
        c.record.TI = 900;
        c.record.XYZDIM[1] = 2;
        c.record.XYZDIM[2] = 2;
        // The values add up to 0, which is why pixelSum keeps the 0 it was built with.
        c.pixels = int16Pixels({-5, 5, 10, -10});
        c.record.MININTENSITY = -10;
        c.record.IMAGESZ = 8;
        c.expected = {{"RepetitionTime", "2000.0"},  {"EchoTime", "4.6"},
                      {"InversionTime", "900.0"},    {"SmallestImagePixelValue", "-10"},
                      {"RecognitionCode", "ACR-NEMA 2.0"}};
        cases.push_back(c);
    }
    return cases;
}

// Reads each file with pydicom: the elements raw, to add up each group, then the data set.
const char* kPydicomScript = R"PY(
import sys, warnings, pydicom
warnings.simplefilter('always')
from pydicom.filereader import data_element_generator
from pydicom.multival import MultiValue
def fmt(v):
    if isinstance(v, MultiValue): return '\\'.join(fmt(x) for x in v)
    if isinstance(v, float): return repr(float(v))
    return str(v)
args = sys.argv[1:]
for path, form, keys in zip(args[0::3], args[1::3], args[2::3]):
    implicit = form == 'acr'
    print('FILE ' + path)
    declared, counted = {}, {}
    with open(path, 'rb') as fp:
        if not implicit: fp.seek(132)
        for e in data_element_generator(fp, implicit, True):
            g = e.tag >> 16
            if e.tag & 0xFFFF == 0:
                declared[g] = int.from_bytes(e.value, 'little')
                continue
            head = 12 if not implicit and e.VR in ('OB', 'OW', 'OF', 'SQ', 'UT', 'UN') else 8
            counted[g] = counted.get(g, 0) + head + e.length
    print('groups=' + ('consistent' if declared == counted else 'declared %r counted %r' % (declared, counted)))
    ds = pydicom.dcmread(path, force=implicit)
    if implicit: ds.file_meta = pydicom.dataset.FileMetaDataset(); ds.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2'
    for k in keys.split(','):
        v = ds.file_meta.get(k) if k.startswith(('MediaStorage', 'TransferSyntax')) else ds.get(k)
        print(k + '=' + ('<absent>' if v is None else fmt(v)))
    a = ds.pixel_array
    print('pixels=%s %s %d' % (a.dtype.kind, 'x'.join(map(str, a.shape)), int(a.astype('int64').sum())))
)PY";

// A record read from a CT file, as the system's reader gives it (UIDs, times and texts in its
// forms), written back: the validator finds no error, and the UIDs are the file's.
TEST(DicomWriter, RecordReadFromACtFileIsWrittenValid) {
    TempFolder dir;
    const std::string source = (dir / "source.dcm").string(), written = (dir / "written.dcm").string();
    // Makes the source file with pydicom, not with the writer under test. The UIDs have an even
    // length of 28, so the file needs no pad for them; the study time has a fraction, which the
    // reader returns in a form of its own.
    const char* script = R"PY(
import sys
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.2.1143.5'
meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds = FileDataset(None, {}, file_meta=meta, preamble=b'\0' * 128)
ds.SOPClassUID = meta.MediaStorageSOPClassUID; ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
ds.ImageType = ['ORIGINAL', 'PRIMARY', 'AXIAL']
ds.StudyDate = '20240131'; ds.StudyTime = '101112.50'; ds.AccessionNumber = 'A1'; ds.Modality = 'CT'
ds.ReferringPhysicianName = 'WHO^DR'; ds.PatientName = 'DOE^JANE'; ds.PatientID = 'P1'
ds.PatientBirthDate = '19600229'; ds.PatientSex = 'F'; ds.KVP = 120; ds.SliceThickness = 5
ds.StudyInstanceUID = '1.2.826.0.1.3680043.2.1143.1'; ds.SeriesInstanceUID = '1.2.826.0.1.3680043.2.1143.2'
ds.FrameOfReferenceUID = '1.2.826.0.1.3680043.2.1143.3'; ds.StudyID = 'S1'; ds.SeriesNumber = 2
ds.AcquisitionNumber = 1; ds.InstanceNumber = 3; ds.PositionReferenceIndicator = ''
ds.ImagePositionPatient = [-100, -100, 20]; ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
ds.Rows = 2; ds.Columns = 2; ds.PixelSpacing = [0.5, 0.5]; ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = 'MONOCHROME2'; ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11
ds.PixelRepresentation = 1; ds.RescaleIntercept = -1024; ds.RescaleSlope = 1
ds.PixelData = bytes([0, 4, 16, 4, 32, 4, 48, 4])
ds.save_as(sys.argv[1], write_like_original=False)
)PY";
    // Nothing below makes sense without the source file, so a missing Python or pydicom ends the
    // test here.
    ASSERT_EQ(run({"/usr/bin/python3", "-c", script, source}, dir).status, 0);

    DICOMdata d;
    ASSERT_EQ(readDicomHeader(source, d).status, ReadStatus::Usable);
    const std::string bytes = readText(source);
    // The pixel element must be the last thing in the file. Only then is everything from
    // IMAGESTART on pixels, as the next line takes it.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(d.IMAGESTART + d.IMAGESZ));
    // WRITE_DICOM compares this size with IMAGESZ, so a trailing byte too many would have the
    // record refused.
    const std::vector<uint8_t> pixels(bytes.begin() + d.IMAGESTART, bytes.end());
    int32_t lsz = 0;
    ASSERT_TRUE(WRITE_DICOM(written, d, lsz, true, pixels));

    const std::vector<std::string> errors = test::iodErrors(written);
    EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    const std::string dump = test::dcmdumpOf(written);
    // The instance UID ends in .53 because the writer appends the image number 3 to the record's
    // UID ending in .5. The study UID comes back unchanged, and the time has its dot again.
    for (const char* expected : {"(0008,0016) UI [1.2.840.10008.5.1.4.1.1.2]", "(0008,0018) UI [1.2.826.0.1.3680043.2.1143.53]",
                                 "(0020,000d) UI [1.2.826.0.1.3680043.2.1143.1]", "(0008,0030) TM [101112.50]",
                                 "(0008,0090) PN [WHO^DR]", "(0020,1040) LO (no value available)"})
        EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;
}

TEST(DicomWriter, RealReadersAcceptTheFiles) {
    TempFolder dir;
    auto cases = readerCases();
    // Arguments for a single Python run: three per file are added in the loop, its path, its form
    // and its keywords. Starting Python once for all files saves loading pydicom each time.
    std::vector<std::string> pyArgs{"/usr/bin/python3", "-c", kPydicomScript};
    for (size_t i = 0; i < cases.size(); ++i) {
        const ReaderCase& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string path = (dir / ("img" + std::to_string(i) + ".dcm")).string();
        int32_t lsz = 0;
        ASSERT_TRUE(WRITE_DICOM(path, c.record, lsz, c.dicom3, c.pixels));

        // dcmdump must succeed, write nothing to its error output and show no line beginning with
        // W:, its mark for a warning.
        RunResult dump = run({"dcmdump", path}, dir);
        EXPECT_EQ(dump.status, 0);
        EXPECT_EQ(dump.err, "");
        EXPECT_EQ(dump.out.find("\nW:"), std::string::npos);
        // dcmftest answers yes only for files with the preamble and DICM mark, which the ACR-NEMA
        // form does not have.
        if (c.dicom3) {
            EXPECT_EQ(run({"dcmftest", path}, dir).out, "yes: " + path + "\n");
        }

        std::string keys;
        // Joined by commas for the script to split again. DICOM keywords contain only letters and
        // digits, so the separator is unambiguous.
        for (const auto& [k, v] : c.expected) keys += (keys.empty() ? "" : ",") + k;
        // The form tells the script whether to skip 132 bytes and read explicit VR, or to start at
        // 0 with implicit VR.
        pyArgs.insert(pyArgs.end(), {path, c.dicom3 ? "p10" : "acr", keys});
    }

    RunResult py = run(pyArgs, dir);
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.err, "");  // no warnings either
    // From path to keyword to value. A FILE line opens a section, and the lines after it belong to
    // that path until the next one.
    std::map<std::string, std::map<std::string, std::string>> seen;
    std::string current;
    std::istringstream lines(py.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("FILE ", 0) == 0) {
            current = line.substr(5);
        } else if (auto eq = line.find('='); eq != std::string::npos) {
            // Split at the first equals sign, so a value may contain others.
            seen[current][line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const ReaderCase& c = cases[i];
        SCOPED_TRACE(c.what);
        // The path must be built exactly as in the writing loop. Indexing creates an empty entry
        // for a path that was not reported, and the check of "groups" then fails.
        auto& got = seen[(dir / ("img" + std::to_string(i) + ".dcm")).string()];
        EXPECT_EQ(got["groups"], "consistent");
        for (const auto& [k, v] : c.expected) EXPECT_EQ(got[k], v) << k;
        // Follows the writer's rule that colour is unsigned and monochrome signed.
        const bool isSigned = c.record.SAMPLESPERPIXEL != 3;
        // Array order is rows, then columns, then samples, so index 2 comes first; the CT case
        // gives 3x5 and the colour page 2x4x3.
        std::string shape = c.record.SAMPLESPERPIXEL == 3
                                ? std::to_string(c.record.XYZDIM[2]) + "x" + std::to_string(c.record.XYZDIM[1]) + "x3"
                                : std::to_string(c.record.XYZDIM[2]) + "x" + std::to_string(c.record.XYZDIM[1]);
        // For the cleared record the whole text is "i 3x4 6600": signed integers, the shape, the
        // sum.
        EXPECT_EQ(got["pixels"], std::string(isSigned ? "i" : "u") + " " + shape + " " + std::to_string(c.pixelSum));
    }
}


// ---- round trip through the system's own reader ----------------------------------------

TEST(DicomWriter, SystemReaderGetsTheRecordBack) {
    using Field = std::pair<const char*, std::function<std::string(const DICOMdata&)>>;
    // Numbers are compared as text with six decimals. That is also the precision of most decimals
    // in the file, so a float such as 4.6 still matches after the trip.
    auto num = [](double v) { return std::to_string(v); };
    // A name for the failure message and a function that turns part of a record into text. The
    // same function is applied to the expected and the read record, so the form of the text does
    // not matter, only equality. A field not listed here is not checked.
    const std::vector<Field> fields = {
        {"XYZDIM[1]", [&](const DICOMdata& d) { return num(d.XYZDIM[1]); }},
        {"XYZDIM[2]", [&](const DICOMdata& d) { return num(d.XYZDIM[2]); }},
        {"XYZMM", [&](const DICOMdata& d) { return num(d.XYZMM[1]) + num(d.XYZMM[2]) + num(d.XYZMM[3]); }},
        {"SPACING", [&](const DICOMdata& d) { return num(d.SPACING); }},
        {"XYZLOC", [&](const DICOMdata& d) { return num(d.XYZLOC[1]) + num(d.XYZLOC[2]) + num(d.XYZLOC[3]); }},
        {"XYZXYZ",
         [&](const DICOMdata& d) {
             std::string s;
             for (int i = 1; i <= 6; ++i) s += num(d.XYZXYZ[i]) + " ";
             return s;
         }},
        {"LOCATION", [&](const DICOMdata& d) { return num(d.LOCATION); }},
        {"KV MA TR TE TI", [&](const DICOMdata& d) { return num(d.KV) + num(d.MA) + num(d.TR) + num(d.TE) + num(d.TI); }},
        {"SERIESNUM IMAGENUM", [&](const DICOMdata& d) { return num(d.SERIESNUM) + num(d.IMAGENUM); }},
        {"FRAMES", [&](const DICOMdata& d) { return num(d.FRAMES); }},
        {"SAMPLESPERPIXEL", [&](const DICOMdata& d) { return num(d.SAMPLESPERPIXEL); }},
        {"PLANARCONFIG", [&](const DICOMdata& d) { return num(d.PLANARCONFIG); }},
        {"MONOCHROME", [&](const DICOMdata& d) { return num(d.MONOCHROME); }},
        {"bits", [&](const DICOMdata& d) { return num(d.ALLOCBITS_PER_PIXEL) + num(d.STOREDBITS_PER_PIXEL); }},
        {"IMAGESTART", [&](const DICOMdata& d) { return num(d.IMAGESTART); }},
        {"LITTLE_ENDIAN", [&](const DICOMdata& d) { return num(d.LITTLE_ENDIAN_); }},
        {"window", [&](const DICOMdata& d) { return num(d.WINDOWCENTER) + num(d.WINDOWWIDTH); }},
        {"rescale", [&](const DICOMdata& d) { return num(d.INTENSCALE) + num(d.INTENINTERCEPT); }},
        // The file holds 16 bits of each.
        {"extremes", [&](const DICOMdata& d) { return num(d.MININTENSITY & 0xFFFF) + num(d.MAXINTENSITY & 0xFFFF); }},
        {"times", [](const DICOMdata& d) { return d.STUDYDATE + "|" + d.STUDYTIME + "|" + d.ACQTIME + "|" + d.IMGTIME; }},
        {"patient",
         [](const DICOMdata& d) { return d.PATIENTNAME + "|" + d.PATIENTID + "|" + d.PATBIRTHDAY + "|" + d.PATSEX; }},
        {"MODALITY", [](const DICOMdata& d) { return d.MODALITY; }},
        {"MANUFACTURER", [](const DICOMdata& d) { return d.MANUFACTURER; }},
        {"PATIENTPOS", [](const DICOMdata& d) { return d.PATIENTPOS; }},
        {"UIDs",
         [](const DICOMdata& d) {
             return d.MEDIAUID + "|" + d.SOPUID + "|" + d.STUDYTAG + "|" + d.SERIETAG + "|" + d.FRAMEOFREF + "|" + d.ICUID;
         }},
        {"study", [](const DICOMdata& d) { return d.STUDYID + "|" + d.STUDDESCRIPT + "|" + d.ACCESSION; }},
        {"SERIENAME", [](const DICOMdata& d) { return d.SERIENAME; }},
        {"IMAGETYPE", [](const DICOMdata& d) { return d.IMAGETYPE; }},
    };

    TempFolder dir;
    auto cases = readerCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const ReaderCase& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string path = (dir / ("img" + std::to_string(i) + ".dcm")).string();
        int32_t lsz = 0;
        ASSERT_TRUE(WRITE_DICOM(path, c.record, lsz, c.dicom3, c.pixels));

        // The record as the file carries it and the reader gives texts back: pad blanks kept
        // (a UID's NUL pad dropped where read as a UID), "." of a time as ":", bit counts of
        // 8 or 16, and the reader's defaults where an empty text left an element out.
        const DICOMdata& w = c.record;
        // Left at its defaults: the source for fields that the reader is expected to leave alone
        // because the file does not hold them.
        const DICOMdata cleared;
        // Fills up to an even length with a blank: "DOE^JON" becomes "DOE^JON ", while an empty
        // text stays empty.
        auto text = [](std::string v) { return v.size() % 2 ? v + ' ' : v; };
        // "101112.50" has 9 characters, so it gets a blank and comes back as "101112:50 ".
        auto time = [&](std::string v) {
            v = text(v);
            std::replace(v.begin(), v.end(), '.', ':');
            return v;
        };
        // Starts as a copy of the written record, so each field not changed below must come back
        // exactly as it was.
        DICOMdata expected = w;
        // The ACR-NEMA form is expected to bring back neither the class UID nor the implementation
        // class, so both stay at their defaults.
        expected.MEDIAUID = c.dicom3 ? w.MEDIAUID : cleared.MEDIAUID;
        // The file holds only the joined instance UID and the reader does not split it: in the CT
        // case the default UID comes back with 7 at its end. Writing that record again would
        // append the number once more.
        expected.SOPUID = w.SOPUID + std::to_string(w.IMAGENUM);
        expected.ICUID = c.dicom3 ? std::string(IMPLEMENTATIONCLASSUID) : cleared.ICUID;
        // The study, series and frame UIDs are expected with a blank in place of the NUL pad,
        // unlike the SOP and class UIDs above. The writer takes such a blank off again, as the
        // element cases show.
        for (auto* f : {&expected.STUDYTAG, &expected.SERIETAG, &expected.FRAMEOFREF, &expected.PATIENTNAME,
                        &expected.PATIENTID, &expected.PATSEX, &expected.STUDYID, &expected.STUDDESCRIPT,
                        &expected.SERIENAME, &expected.MODALITY}) {
            *f = text(*f);
        }
        for (auto* f : {&expected.STUDYTIME, &expected.ACQTIME, &expected.IMGTIME}) *f = time(*f);
        expected.ACCESSION = text(w.ACCESSION);
        expected.IMAGETYPE = w.IMAGETYPE.empty() ? cleared.IMAGETYPE : text(w.IMAGETYPE);
        // Expected whatever the record says, just like the patient position below: the test takes
        // both as fixed texts of the writer.
        expected.MANUFACTURER = "MARVOLT";
        expected.PATIENTPOS = text("HFS");
        // Twelve stored bits come back as 16, since only 8 or 16 are expected here.
        expected.STOREDBITS_PER_PIXEL = w.STOREDBITS_PER_PIXEL <= 8 ? 8 : 16;
        expected.MONOCHROME = w.SAMPLESPERPIXEL == 3 ? 3 : 2;
        // Ties both sides together: the offset the reader finds for the pixels must be the header
        // length the writer reported.
        expected.IMAGESTART = lsz;
        expected.LITTLE_ENDIAN_ = 1;

        DICOMdata got;
        // The reader must have nothing to complain of, neither on standard output nor in its
        // messages.
        testing::internal::CaptureStdout();
        DicomReadResult r = readDicomHeader(path, got);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.status, ReadStatus::Usable);
        EXPECT_EQ(out, "");
        EXPECT_TRUE(r.messages.empty());
        for (const auto& [name, text] : fields) EXPECT_EQ(text(got), text(expected)) << name;
    }
}

}  // namespace
}  // namespace qv
