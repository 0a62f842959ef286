#pragma once
// Movie encoding: numbered BMP frames in a private folder become an MP4 movie through the
// application folder's bin/ffmpeg, run in place. The movie is written beside the frames first
// and put in the user's place only once the encoder ended well and wrote something, so a
// failed run leaves an older movie of that name as it was.
#include <chrono>
#include <filesystem>
#include <string>

#include "tools/ProcessLauncher.h"

namespace qv {

struct MovieSettings {
    std::string appFolder;  // ends with "/"
    // An encoder still running after this long is stopped and the movie fails.
    std::chrono::milliseconds timeLimit = std::chrono::minutes(30);
    WaitPump pump;
};

// Frame number n (from 1) of a movie: <folder>/<name><n as four digits>.bmp.
std::filesystem::path movieFrameFile(const std::filesystem::path& folder, const std::string& name, int number);

// The movie's file: moviePath with the extension ".mp4", whatever extension it had.
std::filesystem::path movieFile(const std::filesystem::path& moviePath);

// Encodes the frames <frameFolder>/<name>0001.bmp onwards into movieFile(moviePath) with
// libx264 in yuv420p. Returns an empty text on success, else why no movie was made.
std::string MAKEMOVIE(const std::filesystem::path& frameFolder, const std::string& name,
                      const std::filesystem::path& moviePath, const MovieSettings& settings);

}  // namespace qv
