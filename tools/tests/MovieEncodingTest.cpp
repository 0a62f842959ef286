/*
 * Runs the movie maker on small grey bitmaps and probes the resulting file for codec, pixel
 * format, size and frame count. Failure tests swap the encoder for shell scripts, or remove it,
 * and require a message while an older movie keeps its content. An empty string from MAKEMOVIE
 * means success. The frames and the finished movie live in separate folders, so each can be
 * checked for leftovers.
 */
#include "tools/MovieEncoding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/FreshFolder.h"
#include "support/FslStandIn.h"
#include "support/MovieProbe.h"

namespace qv {
namespace {

using test::FreshFolder;
using test::readWholeFile;
using test::writeWholeFile;
namespace fs = std::filesystem;

// settings is built from the application folder of app, so app has to be declared before it.
struct Encoding : ::testing::Test {
    test::BuiltToolsApp app{{"ffmpeg"}};
    FreshFolder frames, user;
    MovieSettings settings{app.settings.appFolder};

    void writeFrames(const std::string& name, int count, int width, int height) {
        for (int n = 1; n <= count; ++n) test::writeGreyBmp(movieFrameFile(frames.path(), name, n), width, height, static_cast<uint8_t>(n * 10));
    }
    // The old encoder is removed first, so that a link in its place would be replaced and not
    // written through. Without the execute permission the script could not be run.
    void replaceEncoder(const std::string& script) {
        fs::remove(app.root / "bin/ffmpeg");
        writeWholeFile(app.root / "bin/ffmpeg", script);
        fs::permissions(app.root / "bin/ffmpeg", fs::perms::owner_all);
    }
};

TEST(MovieNames, FramesAreNumberedFromOneWithFourDigitsAndTheMovieIsAlwaysMp4) {
    EXPECT_EQ(movieFrameFile("/d", "heart", 1), fs::path("/d/heart0001.bmp"));
    EXPECT_EQ(movieFrameFile("/d", "heart", 718), fs::path("/d/heart0718.bmp"));
    EXPECT_EQ(movieFile("/home/u/Documents/heart"), fs::path("/home/u/Documents/heart.mp4"));
    EXPECT_EQ(movieFile("/home/u/Documents/heart.avi"), fs::path("/home/u/Documents/heart.mp4"));
}

TEST_F(Encoding, FramesBecomeAnH264MovieInYuv420pAndReplaceAnOlderOneWithoutAsking) {
    // A name with a blank and the encoder's own placeholder sign.
    const std::string name = "head 100%";
    writeFrames(name, 20, 64, 48);
    const fs::path target = user / "head 100%.mp4";
    writeWholeFile(target, "an older movie");
    // A file that happens to be called ffmpeg in the target folder must survive. Together with the
    // movie it makes the two entries counted below.
    writeWholeFile(user / "ffmpeg", "the user's own file");

    ASSERT_EQ(MAKEMOVIE(frames.path(), name, user / "head 100%.avi", settings), "");
    const test::MovieFacts facts = test::probeMovie(target);
    EXPECT_EQ(facts.codec, "h264");
    EXPECT_EQ(facts.pixelFormat, "yuv420p");
    EXPECT_EQ(facts.width, 64);
    EXPECT_EQ(facts.height, 48);
    EXPECT_EQ(facts.frames, 20);
    EXPECT_EQ(readWholeFile(user / "ffmpeg"), "the user's own file");
    EXPECT_FALSE(fs::exists(frames / "movie.mp4"));
    size_t inUserFolder = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(user.path())) ++inUserFolder;
    EXPECT_EQ(inUserFolder, 2u);
}

TEST_F(Encoding, AFailingMissingOrEmptyEncoderLeavesTheOlderMovieAndSaysSo) {
    writeFrames("clip", 3, 16, 16);
    const fs::path target = user / "clip.mp4";
    writeWholeFile(target, "an older movie");
    // An exit code of 0 is not enough to count as success: the second script leaves no file, and
    // the third runs through its arguments to the last one, the output path, and creates it with
    // no bytes.
    const struct {
        const char* what;
        std::string script;  // empty: no encoder at all
    } cases[] = {
        {"fails", "#!/bin/sh\necho 'clip%04d.bmp: No such file' >&2\nexit 1\n"},
        {"writes nothing", "#!/bin/sh\nexit 0\n"},
        {"writes an empty movie", "#!/bin/sh\nfor last; do :; done\n: > \"$last\"\n"},
        {"is missing", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.script.empty())
            fs::remove(app.root / "bin/ffmpeg");
        else
            replaceEncoder(c.script);
        const std::string message = MAKEMOVIE(frames.path(), "clip", user / "clip", settings);
        EXPECT_NE(message.find("The movie could not be made"), std::string::npos) << message;
        EXPECT_EQ(readWholeFile(target), "an older movie");
        EXPECT_FALSE(fs::exists(frames / "movie.mp4"));
    }
}

TEST_F(Encoding, AnEncoderThatHangsIsStoppedAtTheTimeLimit) {
    writeFrames("clip", 1, 16, 16);
    // exec puts sleep in the place of the shell, so stopping the child's process ends the sleep
    // itself and leaves no grandchild behind.
    replaceEncoder("#!/bin/sh\nexec sleep 60\n");
    settings.timeLimit = std::chrono::milliseconds(300);
    const std::string message = MAKEMOVIE(frames.path(), "clip", user / "clip", settings);
    EXPECT_NE(message.find("did not finish in time"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(user / "clip.mp4"));
}

}  // namespace
}  // namespace qv
