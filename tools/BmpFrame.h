#pragma once
// A movie frame as the encoder reads it: a 24-bit BMP without a colour table, rows bottom-up,
// each padded to whole 4-byte words. The file is built in memory and written in one go: a
// frame per slice or degree makes the write the costly part of filming.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {

class BmpFrameWriter {
public:
    // Writes width x height pixels given as blue, green and red bytes, the top row first and
    // rows `stride` bytes apart, with the given resolution in pixels per metre. Returns an empty
    // text on success, else why the file could not be written (an earlier file of that name
    // stays).
    std::string write(const std::filesystem::path& file, const uint8_t* pixels, int32_t width, int32_t height,
                      ptrdiff_t stride, int32_t pixelsPerMetreX, int32_t pixelsPerMetreY);

private:
    std::vector<uint8_t> bytes_;  // kept from frame to frame: all frames of a movie are alike
};

}  // namespace qv
