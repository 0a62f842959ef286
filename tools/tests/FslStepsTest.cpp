#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <numeric>

#include "support/FreshFolder.h"
#include "support/FslStandIn.h"
#include "tools/BrainExtraction.h"
#include "tools/GzipReader.h"
#include "tools/MotionCorrection.h"
#include "tools/NiftiResult.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Status = FslStepResult::Status;

// An application folder whose path holds blanks, with the stand-ins in its bin/.
struct App {
    test::FreshFolder root;
    fs::path folder = root / "my app";
    fs::path bin = folder / "bin";
    FslSettings settings;
    // Without tools the bin folder exists but is empty, which is how the missing tool is brought
    // about.
    explicit App(bool withTools = true) {
        fs::create_directories(bin);
        if (withTools) test::installFslStandIns(bin);
        settings.appFolder = folder.string() + "/";
        settings.contactAddress = "help@example.org";
    }
    std::string base() const { return settings.appFolder; }
};

std::vector<std::string> expectedEnvironment(const App& app) {
    // The base already ends in a slash, so "/bin" after it gives a double slash, which is expected
    // literally. The quotes around n are part of the value too, as no shell removes them. PATH
    // must be set in the test's own environment, since a string cannot be built from a null
    // pointer.
    return {"FSLDIR=" + app.base(), "LD_LIBRARY_PATH=" + app.base() + "/bin",
            "PATH=" + std::string(std::getenv("PATH")) + ":" + app.base() + ":" + app.base() + "/bin",
            "FSLCLUSTER_MAILOPTS=\"n\"", "FSLOUTPUTTYPE=NIFTI_GZ"};
}

// The scratch image the tool was given: Temp/<private folder>/vol.img under the application folder.
void expectScratchImage(const App& app, const std::string& image) {
    // The private folder's name is not fixed, so only the file name and the folder two levels up
    // are compared.
    const fs::path p(image);
    EXPECT_EQ(p.filename(), "vol.img");
    EXPECT_EQ(p.parent_path().parent_path(), app.folder / "Temp");
}

TEST(BrainExtraction, ArgumentsEnvironmentAndVolumeReadBack) {
    struct Case {
        const char* name;
        int32_t T;
        bool ct;
        bool mask;
        std::vector<std::string> flags;  // the words after input and output
        std::vector<int16_t> input;      // per phase, 2 x 2 x 1
        std::vector<int16_t> expected;
    };
    const Case cases[] = {
        // Each non-zero voxel comes back plus 0.5: 12.5 -> 12, 13.5 -> 14, -0.5 -> 0.
        {"MR volume", 1, false, false, {"-S", "-B", "-R", "-f", "0.5"}, {12, 13, -1, 0}, {12, 14, 0, 0}},
        // Values outside 0..100 reach bet as 0; 0 and 100 unchanged.
        {"CT volume", 1, true, false, {"-S", "-B", "-R", "-f", "0.1"}, {-1000, 101, 0, 100}, {0, 0, 0, 100}},
        {"MR series", 2, false, false, {"-S", "-B", "-R", "-F"}, {1, 2, 3, 4, 5, 6, 7, 8}, {2, 2, 4, 4, 6, 6, 8, 8}},
        {"with mask", 1, false, true, {"-m", "-S", "-B", "-R", "-f", "0.5"}, {3, 4, 5, 6}, {4, 4, 6, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        // The mask setting only adds "-m" ahead of the other flags; the values read back follow
        // the same rule.
        app.settings.brainMask = c.mask;
        auto buffer = c.input;
        const auto result = DOBET(buffer, 2, 2, 1, c.T, 0.5f, 0.5f, 2.0f, c.ct, app.settings);
        ASSERT_TRUE(result.done()) << result.message;
        EXPECT_EQ(buffer, c.expected);
        const auto argv = test::standInArguments(app.bin, "bet");
        // Stops here on a wrong count, because the next lines index into the words.
        ASSERT_EQ(argv.size(), 2 + c.flags.size());
        expectScratchImage(app, argv[0]);
        EXPECT_EQ(argv[1], (fs::path(argv[0]).parent_path() / "bvol.img").string());
        EXPECT_EQ(std::vector<std::string>(argv.begin() + 2, argv.end()), c.flags);
        EXPECT_EQ(test::standInEnvironment(app.bin, "bet"), expectedEnvironment(app));
        // Temp did not exist before the step, so the step has to remove it again along with its
        // private folder.
        EXPECT_FALSE(fs::exists(app.folder / "Temp"));
    }
}

TEST(MotionCorrection, ArgumentsEnvironmentAndSeriesReadBack) {
    App app;
    // Three phases of 8 voxels, numbered from -5 to 18, so that each value occurs once and a
    // swapped phase or voxel shows.
    std::vector<int16_t> buffer(2 * 2 * 2 * 3);
    std::iota(buffer.begin(), buffer.end(), int16_t{-5});
    const auto original = buffer;
    const auto result = DOMOCO(buffer, 2, 2, 2, 3, 1.0f, 1.0f, 3.0f, app.settings);
    ASSERT_TRUE(result.done()) << result.message;
    // For t = 0 the expected phase starts at index 16 of the original, with the values 11 to 18.
    for (int t = 0; t < 3; ++t)  // the stand-in hands the phases back in reverse order
        EXPECT_TRUE(std::equal(buffer.begin() + t * 8, buffer.begin() + t * 8 + 8, original.begin() + (2 - t) * 8));
    const auto argv = test::standInArguments(app.bin, "mcflirt");
    ASSERT_EQ(argv.size(), 6u);
    expectScratchImage(app, argv[1]);
    EXPECT_EQ(argv, (std::vector<std::string>{"-in", argv[1], "-o",
                                              (fs::path(argv[1]).parent_path() / "rvol.img").string(), "-cost",
                                              "mutualinfo"}));
    EXPECT_EQ(test::standInEnvironment(app.bin, "mcflirt"), expectedEnvironment(app));
    EXPECT_FALSE(fs::exists(app.folder / "Temp"));
}

TEST(FslSteps, MissingToolsAndSinglePhaseLeaveVolumeUnchanged) {
    App app(false);
    // The same four values serve as one phase of 2 x 2 and as two phases of 2 x 1. The second
    // shape makes the series dynamic, so motion correction gets as far as finding no tool.
    const std::vector<int16_t> original{-1000, 50, 101, 7};
    auto buffer = original;
    auto bet = DOBET(buffer, 2, 2, 1, 1, 1, 1, 1, true, app.settings);
    EXPECT_EQ(bet.status, Status::ToolMissing);
    // The address in brackets comes from the settings, not from a fixed text.
    EXPECT_EQ(bet.message,
              "Brain Extraction not available in this free distribution.\r\n"
              "Please contact Marvolt for more informations\r\n(help@example.org).");
    auto moco = DOMOCO(buffer, 2, 1, 1, 2, 1, 1, 1, app.settings);
    EXPECT_EQ(moco.status, Status::ToolMissing);
    EXPECT_EQ(moco.message,
              "Motion Correction not available in this free distribution.\r\n"
              "Please contact Marvolt for more informations\r\n(help@example.org).");
    EXPECT_EQ(buffer, original);
    EXPECT_FALSE(fs::exists(app.folder / "Temp"));

    App withTools;
    // The tools are installed this time, so the refusal can only come from the single phase.
    auto single = DOMOCO(buffer, 2, 2, 1, 1, 1, 1, 1, withTools.settings);
    EXPECT_EQ(single.status, Status::NotDynamic);
    EXPECT_EQ(single.message, "Motion Correction only available for Dynamic Series!");
    EXPECT_EQ(buffer, original);
    // No recorded words means that the tool was not started at all.
    EXPECT_TRUE(test::standInArguments(withTools.bin, "mcflirt").empty());
}

TEST(FslSteps, FailedToolOrBadResultLeavesVolumeUnchanged) {
    struct Case {
        const char* mode;
        const char* reason;  // part of the message
    };
    const Case cases[] = {
        {"fail", "exit code 3"},
        {"wrongsize", "size"},
        {"notgzip", "not gzip"},
        {"truncated", ""},
        {"hang", "did not end in time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        App app;
        // Long enough for the modes that end by themselves, short enough to keep the hanging one
        // from holding up the test.
        app.settings.timeLimit = std::chrono::milliseconds(1500);
        test::setStandInMode(app.bin, "bet", c.mode);
        test::setStandInMode(app.bin, "mcflirt", c.mode);
        // Holds -1000 and 101, which the CT path replaces by 0 for the tool. They must still be
        // here after the failure, so the replacement may not be done in the caller's buffer.
        const std::vector<int16_t> original{-1000, 50, 101, 7, 1, 2, 3, 4};
        auto buffer = original;
        auto bet = DOBET(buffer, 2, 2, 1, 2, 1, 1, 1, true, app.settings);
        EXPECT_EQ(bet.status, Status::Failed);
        // An empty reason is found in any message, so the truncated case relies on the status and
        // on the prefix checked next.
        EXPECT_NE(bet.message.find(c.reason), std::string::npos) << bet.message;
        EXPECT_EQ(bet.message.rfind("Brain Extraction failed: ", 0), 0u) << bet.message;
        auto moco = DOMOCO(buffer, 2, 2, 1, 2, 1, 1, 1, app.settings);
        EXPECT_EQ(moco.status, Status::Failed);
        EXPECT_NE(moco.message.find(c.reason), std::string::npos) << moco.message;
        EXPECT_EQ(buffer, original);
        EXPECT_FALSE(fs::exists(app.folder / "Temp"));
    }
}

TEST(FslSteps, ChattyToolEndsAndOtherScratchFilesSurvive) {
    App app;
    test::setStandInMode(app.bin, "bet", "chatty");
    fs::create_directories(app.folder / "Temp");
    test::writeWholeFile(app.folder / "Temp" / "other.img", "keep");
    size_t lines = 0;
    // Counts what the step reports line by line. A tool with this much output would block on a
    // full pipe if nobody read it while it runs.
    app.settings.riteln = [&](const std::string&) { ++lines; };
    std::vector<int16_t> buffer{3, 0, 0, 0};
    const auto result = DOBET(buffer, 2, 2, 1, 1, 1, 1, 1, false, app.settings);
    ASSERT_TRUE(result.done()) << result.message;
    EXPECT_EQ(buffer, (std::vector<int16_t>{4, 0, 0, 0}));
    EXPECT_GE(lines, 40000u);  // every output line, standard error included, and the command
    EXPECT_EQ(test::readWholeFile(app.folder / "Temp" / "other.img"), "keep");
    // Only other.img is left: the private folder goes, but Temp itself stays because it is not
    // empty.
    EXPECT_EQ(std::distance(fs::directory_iterator(app.folder / "Temp"), fs::directory_iterator()), 1);
}

TEST(FslSteps, SixteenBitResultIsReadAsIs) {
    App app;
    test::setStandInMode(app.bin, "bet", "int16");
    std::vector<int16_t> buffer{-300, 0, 30000, 5};
    ASSERT_TRUE(DOBET(buffer, 2, 2, 1, 1, 1, 1, 1, false, app.settings).done());
    // The values return without the added half, and large or negative ones keep their sign and
    // size.
    EXPECT_EQ(buffer, (std::vector<int16_t>{-300, 0, 30000, 5}));
}

TEST(GzipReader, WholeContentOrAClearFailure) {
    test::FreshFolder dir;
    std::string payload;  // varied, so that a changed byte cannot decode to the same content
    // Gives numbers in scattered order, starting "0,7919,5831,".
    for (int i = 0; payload.size() < 100000; ++i) payload += std::to_string(i * 7919 % 10007) + ",";
    const auto good = dir / "good.gz";
    {
        // The file must be closed before it is read, since gzclose writes the remaining data and
        // the trailer.
        gzFile f = gzopen(good.c_str(), "wb");
        gzwrite(f, payload.data(), static_cast<unsigned>(payload.size()));
        gzclose(f);
    }
    std::vector<uint8_t> stream{'>'};
    std::string error;
    ASSERT_TRUE(DECOMPRESSGZIP(good, stream, &error)) << error;
    EXPECT_EQ(stream.size(), payload.size() + 1);  // appended after what the stream held
    EXPECT_EQ(stream[0], '>');

    const auto whole = test::readWholeFile(good);
    test::writeWholeFile(dir / "cut.gz", whole.substr(0, whole.size() / 2));
    test::writeWholeFile(dir / "plain.gz", "plain text");
    std::string damaged = whole;
    // Flips four bits of one byte in the middle and keeps the length, so size alone does not give
    // the damage away.
    damaged[damaged.size() / 2] ^= 0x55;
    test::writeWholeFile(dir / "damaged.gz", damaged);
    for (const char* name : {"missing.gz", "cut.gz", "plain.gz", "damaged.gz"}) {
        std::vector<uint8_t> s;
        EXPECT_FALSE(DECOMPRESSGZIP(dir / name, s, &error)) << name;
        // The error string is shared by all rounds, but each file has its own name, so a message
        // left from the round before cannot pass.
        EXPECT_NE(error.find(name), std::string::npos);
    }
}

// A result of several megabytes is decompressed into room made once from its gzip trailer,
// not into a buffer grown (and copied) at its end.
TEST(GzipReader, RoomForTheWholeIsMadeOnce) {
    test::FreshFolder dir;
    std::vector<uint8_t> payload(3 << 20);
    // Spreads the index over the byte values so that the data does not shrink to almost nothing.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    const auto file = dir / "large.gz";
    {
        gzFile f = gzopen(file.c_str(), "wb1");
        gzwrite(f, payload.data(), static_cast<unsigned>(payload.size()));
        gzclose(f);
    }
    std::vector<uint8_t> stream;
    std::string error;
    ASSERT_TRUE(DECOMPRESSGZIP(file, stream, &error)) << error;
    EXPECT_EQ(stream, payload);
    // Allows 1 MiB of spare room over the 3 MiB of payload.
    EXPECT_LE(stream.capacity(), payload.size() + (size_t{1} << 20));
}

}  // namespace
}  // namespace qv
