#pragma once
// What ffprobe tells of a movie's first video stream, and plain frames to encode.
#include <cstdint>
#include <filesystem>
#include <string>

namespace qv::test {

struct MovieFacts {
    std::string codec, pixelFormat;
    int width = 0, height = 0, frames = 0;
};

// Counts the frames by decoding them; all empty when ffprobe cannot read the file.
MovieFacts probeMovie(const std::filesystem::path& movie);

// A 24-bit BMP of the size, filled with one grey.
void writeGreyBmp(const std::filesystem::path& file, int width, int height, uint8_t grey);

}  // namespace qv::test
