/*
 * Names a movie's numbered frames, runs ffmpeg on them as a child process and moves the finished
 * file to the user's path. Frames must be stored under the names movieFrameFile gives, because
 * MAKEMOVIE builds the matching pattern for the encoder itself.
 */
#include "tools/MovieEncoding.h"

#include <cstdio>
#include <system_error>

#include "tools/FileCopy.h"

namespace qv {

namespace fs = std::filesystem;

fs::path movieFrameFile(const fs::path& folder, const std::string& name, int number) {
    char digits[16];
    // Pads to four digits, so frame 7 of "a" is a0007.bmp; the width must stay equal to the %04d
    // in MAKEMOVIE's pattern.
    std::snprintf(digits, sizeof digits, "%04d", number);
    return folder / (name + digits + ".bmp");
}

fs::path movieFile(const fs::path& moviePath) {
    fs::path movie = moviePath;
    return movie.replace_extension(".mp4");
}

std::string MAKEMOVIE(const fs::path& frameFolder, const std::string& name, const fs::path& moviePath,
                      const MovieSettings& settings) {
    // The encoder reads "%" in the frame pattern as its own; a literal one is doubled.
    std::string pattern;
    // A name "a%b" gives the pattern a%%b%04d.bmp.
    for (char c : name) pattern += c == '%' ? std::string("%%") : std::string(1, c);
    pattern += "%04d.bmp";
    const fs::path encoded = frameFolder / "movie.mp4";
    std::error_code ec;
    // A leftover movie would make ffmpeg ask before overwriting, and could pass the size check
    // below as this run's work.
    fs::remove(encoded, ec);

    std::string lastLine;
    ProcessOptions o;
    o.program = settings.appFolder + "bin/ffmpeg";
    o.arguments = {"-i",      (frameFolder / pattern).string(),
                   "-f",      "mp4",
                   "-vcodec", "libx264",
                   "-pix_fmt", "yuv420p",
                   "-c:v",    "libx264",
                   "-preset", "veryslow",
                   "-qp",     "1",
                   encoded.string()};
    o.output = ChildOutput::Relay;
    // Keeps the last line that has text, which serves as the reason if the encoder fails.
    o.onLine = [&lastLine](const std::string& line) {
        if (!line.empty()) lastLine = line;
    };
    const RunResult run = runProcess(o, settings.timeLimit, settings.pump);
    auto failed = [&](const std::string& why) {
        fs::remove(encoded, ec);
        return "The movie could not be made: " + why;
    };
    if (!run.started) return failed(run.error);
    if (run.timedOut) return failed("the encoder did not finish in time.");
    if (!run.status.ok())
        return failed(lastLine.empty() ? "the encoder ended with a failure." : "the encoder said: " + lastLine);
    if (!fs::is_regular_file(encoded, ec) || fs::file_size(encoded, ec) == 0)
        return failed("the encoder wrote no movie.");
    std::string error;
    if (!replaceFile(encoded, movieFile(moviePath), &error)) return failed(error);
    return {};
}

}  // namespace qv
