/*
 * Checks how diffusion and mosaic values are read from a Siemens CSA block embedded in a larger
 * file. Entries made by csaEntry are joined by csaBlock, and CsaFile writes the block between
 * filler bytes and supplies the start and length the readers ask for. Every test presets the
 * outputs to values no case expects, which separates an output that was written from one left
 * alone: a readable block without the wanted entry resets them, while a block that does not lie
 * inside the file leaves them untouched.
 */
#include "common/SiemensCsa.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/SyntheticCsa.h"

namespace qv {
namespace {

using test::csaBlock;
using test::csaEntry;

// A file holding the block between other bytes, as the block sits inside an image header.
class CsaFile {
public:
    // The filler after the block is needed for a normal read, because a block that ends exactly at
    // the end of the file is refused. Only the test for that refusal passes 0.
    explicit CsaFile(const std::string& block, size_t after = 16) {
        char name[] = "/tmp/qv-csa-XXXXXX";
        // Creates a unique file and fills in its name; the stream below reopens it by that name.
        // The stream is closed when the constructor ends, so the content is on disk before a
        // reader opens it.
        int fd = ::mkstemp(name);
        ::close(fd);
        path_ = name;
        std::ofstream out(path_, std::ios::binary);
        // The filler bytes are control characters, not digits or letters, so they cannot pass for
        // part of a name or number.
        std::string before(start, '\x01');
        out << before << block << std::string(after, '\x02');
        length = static_cast<int32_t>(block.size());
    }
    // Ties the file's life to the object: the path is valid only while the CsaFile exists.
    ~CsaFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }
    // The offset of the block's first byte. It is static, so case tables can use it before any
    // file has been made.
    static constexpr int32_t start = 132;
    int32_t length = 0;

private:
    std::string path_;
};

const std::string kBValue = "B_value";
const std::string kGradient = "DiffusionGradientDirection";

TEST(SiemensCsa, DiffusionValues) {
    struct Case {
        std::string what;
        std::string block;
        bool found;
        int32_t bValue;
        double g1, g2, g3;
    };
    // The three values 0.5, -0.25 and 0.8 reappear in every case where the gradient is read, so a
    // zero there means it was skipped.
    const std::string gradient = csaEntry(kGradient, "FD", {"0.5", "-0.25", "0.8"});
    // The two entries choose numbers differently: of 500 and 1000 the last is the b-value, but of
    // four gradient numbers the first three count. Rounding 2.5 to even gives 2. With only two
    // gradient numbers none is used, so the outputs are 0 and not 0.1 and 0.2. In the last case a
    // 7 follows the value with no delimiter; the result 1000 shows that the block's final byte is
    // left out, since including it could give 10007.
    const Case cases[] = {
        {"b-value and gradient", csaBlock({csaEntry("EchoLinePosition", "IS", {"64"}), csaEntry(kBValue, "IS", {"1000"}), gradient}),
         true, 1000, 0.5, -0.25, 0.8},
        {"b 0 leaves the gradient unread", csaBlock({csaEntry(kBValue, "IS", {"0"}), gradient}), true, 0, 0, 0, 0},
        {"no b-value entry", csaBlock({gradient}), false, -1, 0, 0, 0},
        {"empty b-value entry", csaBlock({csaEntry(kBValue, "IS", {}), gradient}), false, -1, 0, 0, 0},
        {"the last number of the value text counts", csaBlock({csaEntry(kBValue, "IS", {"500", "1000"}), gradient}),
         true, 1000, 0.5, -0.25, 0.8},
        {"b-value rounded half to even", csaBlock({csaEntry(kBValue, "IS", {"2.5"}), gradient}), true, 2, 0.5, -0.25, 0.8},
        {"a name quoted in the protocol text is passed over",
         csaBlock({csaEntry("Protocol", "UN", {"<ParamLong.\"B_value\"> ISOCENTER 50"}), csaEntry(kBValue, "IS", {"700"}),
                   gradient}),
         true, 700, 0.5, -0.25, 0.8},
        {"the first three runs count, whatever they are",
         csaBlock({csaEntry(kBValue, "IS", {"1000"}), csaEntry(kGradient, "FD", {"12", "-0.5", "0.86", "0.1"})}), true,
         1000, 12, -0.5, 0.86},
        {"too few gradient numbers keep the defaults",
         csaBlock({csaEntry(kBValue, "IS", {"1000"}), csaEntry(kGradient, "FD", {"0.1", "0.2"})}), true, 1000, 0, 0, 0},
        {"without a delimiter the value runs to the last byte but one",
         csaBlock({csaEntry(kBValue, "IS", {"1000"}, false)}) + "7", true, 1000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CsaFile file(c.block);
        // No case expects 12345 or 9, so the -1 and the zeros of a missing entry must have been
        // written by the call.
        int32_t b = 12345;
        double g1 = 9, g2 = 9, g3 = 9;
        EXPECT_EQ(GETCSAIMAGEHEADERINFODTI(file.path(), CsaFile::start, file.length, b, g1, g2, g3), c.found) << c.what;
        EXPECT_EQ(b, c.bValue) << c.what;
        EXPECT_DOUBLE_EQ(g1, c.g1) << c.what;
        EXPECT_DOUBLE_EQ(g2, c.g2) << c.what;
        EXPECT_DOUBLE_EQ(g3, c.g3) << c.what;
    }
}

TEST(SiemensCsa, ABlockOutsideTheFileLeavesTheOutputsAlone) {
    const std::string block = csaBlock({csaEntry(kBValue, "IS", {"1000"})});
    struct Case {
        std::string what;
        size_t after;
        int32_t start, length;
    };
    // The block itself is valid and would give 1000, so only its position decides. In the second
    // case the length exceeds the block by 100 while just 16 bytes follow it.
    const Case cases[] = {
        {"block reaches the end of the file", 0, CsaFile::start, static_cast<int32_t>(block.size())},
        {"block beyond the end", 16, CsaFile::start, static_cast<int32_t>(block.size()) + 100},
        {"zero length", 16, CsaFile::start, 0},
        {"negative length", 16, CsaFile::start, -5},
        {"negative start", 16, -10, 20},
    };
    for (const auto& c : cases) {
        CsaFile file(block, c.after);
        int32_t b = 77;
        double g1 = 9, g2 = 9, g3 = 9;
        EXPECT_FALSE(GETCSAIMAGEHEADERINFODTI(file.path(), c.start, c.length, b, g1, g2, g3)) << c.what;
        // The old value has to survive, unlike the -1 that a readable block without the entry
        // produces.
        EXPECT_EQ(b, 77) << c.what;
        EXPECT_EQ(g1, 9) << c.what;
    }
    int32_t b = 77;
    double g1 = 9, g2 = 9, g3 = 9;
    // A file that cannot be opened is treated like a block outside the file: false, with the
    // outputs unchanged.
    EXPECT_FALSE(GETCSAIMAGEHEADERINFODTI("/nonexistent/file.dcm", 0, 10, b, g1, g2, g3));
    EXPECT_EQ(b, 77);
}

TEST(SiemensCsa, AnUnreadableNumberIsReportedAndCountsAsOne) {
    // A lone minus sign is picked up as a number but cannot be converted. It still takes the first
    // of the three places, so 0.5 and 0.25 stay second and third.
    CsaFile file(csaBlock({csaEntry(kBValue, "IS", {"1000"}), csaEntry(kGradient, "FD", {"-", "0.5", "0.25"})}));
    int32_t b = 0;
    double g1 = 0, g2 = 0, g3 = 0;
    // The message goes to standard output, so capturing has to begin before the call and end
    // before the text is compared.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(GETCSAIMAGEHEADERINFODTI(file.path(), CsaFile::start, file.length, b, g1, g2, g3));
    std::string out = testing::internal::GetCapturedStdout();
    // The message names the entry and the bare file name, without the directory.
    EXPECT_EQ(out, "Unable to interpret DiffusionGradientDirection in " +
                       std::filesystem::path(file.path()).filename().string() + "\n");
    // The replacement is 1, not 0, and the call still reports success.
    EXPECT_EQ(g1, 1.0);
    EXPECT_EQ(g2, 0.5);
    EXPECT_EQ(g3, 0.25);
}

TEST(SiemensCsa, MosaicValues) {
    struct Case {
        std::string what;
        std::string block;
        bool found;
        int32_t slices, x, y;
        double v1, v2, v3;
    };
    // Present in every case, including the one that is not a mosaic, where the zeros show that it
    // was not read.
    const std::string normal = csaEntry("SliceNormalVector", "FD", {"0.1", "-0.2", "0.97"});
    // The letter in 64p*64 is dropped and both sides are read as 64. A matrix text without a star
    // gives 0 x 0, but the read still succeeds and keeps the slice count and normal. Without the
    // image count nothing else is used: the count becomes -1 and the rest 0, although matrix and
    // normal are both there.
    const Case cases[] = {
        {"phase-step matrix", csaBlock({csaEntry("NumberOfImagesInMosaic", "US", {"36"}),
                                        csaEntry("AcquisitionMatrixText", "SH", {"64p*64"}), normal}),
         true, 36, 64, 64, 0.1, -0.2, 0.97},
        {"plain matrix", csaBlock({csaEntry("NumberOfImagesInMosaic", "US", {"30"}),
                                   csaEntry("AcquisitionMatrixText", "SH", {"128*96"}), normal}),
         true, 30, 128, 96, 0.1, -0.2, 0.97},
        {"matrix without a star", csaBlock({csaEntry("NumberOfImagesInMosaic", "US", {"30"}),
                                            csaEntry("AcquisitionMatrixText", "SH", {"128"}), normal}),
         true, 30, 0, 0, 0.1, -0.2, 0.97},
        {"not a mosaic", csaBlock({csaEntry("AcquisitionMatrixText", "SH", {"128*96"}), normal}), false, -1, 0, 0, 0, 0,
         0},
    };
    for (const auto& c : cases) {
        CsaFile file(c.block);
        // 5 and 9 match no expected value, so an output the call forgot to write would fail the
        // comparison.
        int32_t slices = 5, x = 5, y = 5;
        double v1 = 9, v2 = 9, v3 = 9;
        EXPECT_EQ(GETCSAIMAGEHEADERINFO(file.path(), CsaFile::start, file.length, slices, x, y, v1, v2, v3), c.found)
            << c.what;
        EXPECT_EQ(slices, c.slices) << c.what;
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
        EXPECT_DOUBLE_EQ(v1, c.v1) << c.what;
        EXPECT_DOUBLE_EQ(v2, c.v2) << c.what;
        EXPECT_DOUBLE_EQ(v3, c.v3) << c.what;
    }
}

}  // namespace
}  // namespace qv
