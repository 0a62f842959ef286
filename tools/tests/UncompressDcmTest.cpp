/*
 * Runs qv::UncompressDcm on small DICOM files and checks the returned flag, the error text, the
 * file's bytes and what is left on disk. The fixture has Python write one uncompressed image,
 * which DCMTK tools then compress into the files under test. Each test also builds an application
 * folder whose bin/gdcmconv is a link to the real program, a shell script or absent, so the
 * outcome is steered by the folder handed to the call. Success is judged by comparing decoded
 * pixels, failure by comparing raw bytes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/FreshFolder.h"
#include "tools/DicomFilePreparation.h"
#include "tools/ProcessLauncher.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FreshFolder;
using test::readWholeFile;
using test::writeWholeFile;

// Debian's interpreter with pydicom and numpy: the first python3 on PATH may be another.
const std::string kPython = "/usr/bin/python3";

// The pixel formula mixes column, row and their product, so shifted or swapped pixels show up, and
// the modulo keeps values within the 12 stored bits: x = 63, y = 47 gives 2331 + 2491 + 51 = 4873,
// stored as 777. The pixels take 48 * 64 * 2 = 6144 bytes.
const std::string kMakeImage = R"(
import sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, CTImageStorage, generate_uid
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = CTImageStorage
meta.MediaStorageSOPInstanceUID = generate_uid()
meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds = Dataset()
ds.file_meta = meta
ds.preamble = b'\0' * 128
ds.is_little_endian = True
ds.is_implicit_VR = False
ds.SOPClassUID = CTImageStorage
ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
ds.StudyInstanceUID = generate_uid()
ds.SeriesInstanceUID = generate_uid()
ds.Modality = 'CT'
ds.PatientName = 'Test^Patient'
ds.Rows, ds.Columns = 48, 64
ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = 'MONOCHROME2'
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
y, x = np.mgrid[0:48, 0:64]
ds.PixelData = ((x * 37 + y * 53 + (x * y) % 97) % 4096).astype('<u2').tobytes()
ds.save_as(sys.argv[1], write_like_original=False)
)";

// Exit status 0 when every further file is uncompressed and holds the first one's pixels.
const std::string kSamePixels = R"(
import sys, numpy as np, pydicom
a = pydicom.dcmread(sys.argv[1])
for name in sys.argv[2:]:
    b = pydicom.dcmread(name)
    if b.file_meta.TransferSyntaxUID.is_compressed: sys.exit(name + ' still compressed')
    if not np.array_equal(a.pixel_array, b.pixel_array): sys.exit(name + ': pixels differ')
)";

// Lines arrive without their line end, so one is added back to each. With a null output the lines
// are dropped.
RunResult run(const std::string& program, const std::vector<std::string>& arguments, std::string* output = nullptr) {
    ProcessOptions o;
    o.program = program;
    o.arguments = arguments;
    o.output = ChildOutput::Relay;
    o.onLine = [output](const std::string& line) {
        if (output) *output += line + "\n";
    };
    return runProcess(o, 60s);
}

// The program in the build's own bin folder wins over one found by bare name; an empty result
// means neither was found.
std::string realGdcmconv() {
    std::string tool = findProgram(QV_APP_BIN_DIR "/gdcmconv");
    return tool.empty() ? findProgram("gdcmconv") : tool;
}

// An application folder whose bin/gdcmconv is the given tool (none when empty).
struct AppFolder {
    FreshFolder dir;
    explicit AppFolder(const std::string& gdcmconv) {
        // bin exists even without a tool, so the missing-tool case lacks the program alone.
        fs::create_directories(dir / "bin");
        if (!gdcmconv.empty()) fs::create_symlink(gdcmconv, dir / "bin" / "gdcmconv");
    }
    // Call this only on a folder built with an empty tool name: writing goes through a symlink, so
    // with a linked tool it would overwrite the real gdcmconv.
    void scriptTool(const std::string& body) {
        writeWholeFile(dir / "bin" / "gdcmconv", "#!/bin/sh\n" + body + "\n");
        fs::permissions(dir / "bin" / "gdcmconv", fs::perms::owner_all);
    }
};

class UncompressDcm : public testing::Test {
protected:
    // Both the skip and a failed ASSERT here keep the test body from running, so tests may rely on
    // original.dcm being there.
    void SetUp() override {
        if (realGdcmconv().empty()) GTEST_SKIP() << "gdcmconv is not installed";
        std::string out;
        RunResult r = run(kPython, {"-c", kMakeImage, (work / "original.dcm").string()}, &out);
        ASSERT_TRUE(r.ok()) << out;
    }
    // A copy of the original compressed by the given DCMTK tool.
    fs::path compressed(const std::string& compressor, const fs::path& target) {
        std::string out;
        RunResult r = run(compressor, {(work / "original.dcm").string(), target.string()}, &out);
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void;
        // the caller goes on after a failure.
        EXPECT_TRUE(r.ok()) << compressor << ": " << r.error << out;
        // Guards against a compressor that merely copies: the later checks would then prove
        // nothing.
        EXPECT_NE(readWholeFile(target), readWholeFile(work / "original.dcm"));
        return target;
    }
    // GoogleTest makes a new fixture object for each test, so no test sees another's files.
    FreshFolder work;
};

TEST_F(UncompressDcm, CompressedFilesComeBackWithTheOriginalPixels) {
    // Gathers the arguments of a single Python run after the loop: the script, the original, then
    // each file uncompressed in place.
    std::vector<std::string> compare = {"-c", kSamePixels, (work / "original.dcm").string()};
    for (const std::string compressor : {"dcmcjpeg", "dcmcjpls", "dcmcrle"}) {
        AppFolder app(realGdcmconv());
        // Outside text in the name must stay a file name.
        fs::path series = work / compressor / "Dr O'Brien $HOME";
        fs::create_directories(series);
        fs::path file = compressed(compressor, series / "-i x; rm -rf y.dcm");
        int pumped = 0;
        std::string error;
        ASSERT_TRUE(qv::UncompressDcm(file.string(), app.dir.path(), &error, [&] { ++pumped; })) << compressor << ": " << error;

        compare.push_back(file.string());
        EXPECT_FALSE(fs::exists(app.dir / "Temp")) << compressor;
        // One entry means the result took the file's own place and no temporary or backup file
        // stayed beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(series), fs::directory_iterator()), 1) << compressor;
    }
    std::string out;
    EXPECT_TRUE(run(kPython, compare, &out).ok()) << out;
}

TEST_F(UncompressDcm, FailuresLeaveTheFileByteForByte) {
    struct Case {
        std::string what;
        std::string script;  // bin/gdcmconv as a script; empty: the real tool
        bool toolPresent;
        std::string content;  // the file to uncompress; empty: a JPEG-compressed image
    };
    // The scripts take their third argument as the input path and the fifth as the output path.
    // The one that copies input to output ends with status 0 yet leaves the image compressed, so
    // the exit status alone cannot prove success. In the hanging case exec puts sleep in the
    // shell's place, so that stopping the child leaves no sleep behind.
    const Case cases[] = {
        {"gdcmconv missing", "", false, ""},
        {"gdcmconv fails on a file that is no image", "", true, "not a DICOM file at all"},
        {"gdcmconv hangs", "exec sleep 30", true, ""},
        {"gdcmconv leaves the image compressed", "cat \"$3\" > \"$5\"", true, ""},
        {"gdcmconv writes half an image", "head -c 400 \"$3\" > \"$5\"", true, ""},
    };
    for (const auto& c : cases) {
        // Scripted cases start without a link, as scriptTool needs; only a case with the tool
        // present and no script gets the real one.
        AppFolder app(c.toolPresent && c.script.empty() ? realGdcmconv() : "");
        if (!c.script.empty()) app.scriptTool(c.script);
        fs::path series = work / "series";
        // The cases share this path, so the folder is emptied first; otherwise the count of one
        // entry below would depend on the case before.
        fs::remove_all(series);
        fs::create_directories(series);
        fs::path file = series / "image.dcm";
        if (c.content.empty()) {
            compressed("dcmcjpeg", file);
        } else {
            writeWholeFile(file, c.content);
        }
        const std::string before = readWholeFile(file);

        std::string error;
        // The 2 seconds are far below the 30 the hanging script sleeps.
        EXPECT_FALSE(qv::UncompressDcm(file.string(), app.dir.path(), &error, {}, 2s)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(readWholeFile(file), before) << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(series), fs::directory_iterator()), 1) << c.what;
        EXPECT_FALSE(fs::exists(app.dir / "Temp")) << c.what;
    }
}

// gdcmconv would pad a short uncompressed image to full length; the stored file must stay.
TEST_F(UncompressDcm, ShortUncompressedImageIsLeftAlone) {
    AppFolder app(realGdcmconv());
    const std::string whole = readWholeFile(work / "original.dcm");
    fs::path file = work / "short.dcm";
    // Pixel data is the last element of the file, so the cut takes only pixels: 5144 of the 6144
    // bytes stay while the header still promises them all.
    writeWholeFile(file, whole.substr(0, whole.size() - 1000));
    const std::string before = readWholeFile(file);
    std::string error;
    EXPECT_FALSE(qv::UncompressDcm(file.string(), app.dir.path(), &error, {}, 10s));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readWholeFile(file), before);
}

}  // namespace
}  // namespace qv
