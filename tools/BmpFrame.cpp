/*
 * Builds a complete BMP file in memory from a top-down pixel buffer and hands it to
 * writeFileAtomically. The headers are filled field by field in little-endian order, then the rows
 * are copied in reverse with their padding. The byte buffer is a member that successive calls
 * reuse, so one writer cannot serve two threads at once.
 */
#include "tools/BmpFrame.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "common/AtomicFileWrite.h"

namespace qv {

namespace {

constexpr size_t kHeaderSize = 14 + 40;  // file header, then the information header

void put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

// Low half first: 0x01020304 is stored as 04 03 02 01.
void put32(uint8_t* at, uint32_t v) {
    put16(at, v);
    put16(at + 2, v >> 16);
}

}  // namespace

std::string BmpFrameWriter::write(const std::filesystem::path& file, const uint8_t* pixels, int32_t width,
                                  int32_t height, ptrdiff_t stride, int32_t pixelsPerMetreX,
                                  int32_t pixelsPerMetreY) {
    if (width <= 0 || height <= 0 || !pixels) return "no picture";
    // Rounds up to a multiple of 4: 5 pixels are 15 bytes and take 16, 4 pixels are 12 and stay
    // 12.
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    const size_t imageBytes = rowBytes * static_cast<size_t>(height);
    // The header's size fields hold 32 bits.
    if (kHeaderSize + imageBytes > UINT32_MAX) return "picture too large for a BMP file";
    const size_t fileBytes = kHeaderSize + imageBytes;
    bytes_.resize(fileBytes);
    uint8_t* h = bytes_.data();
    // A reused buffer still holds the previous frame, and the fields not set below must be 0.
    std::fill(h, h + kHeaderSize, uint8_t{0});
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, static_cast<uint32_t>(fileBytes));
    put32(h + 10, kHeaderSize);  // the pixels follow the headers
    put32(h + 14, 40);
    put32(h + 18, static_cast<uint32_t>(width));
    put32(h + 22, static_cast<uint32_t>(height));
    put16(h + 26, 1);   // planes
    put16(h + 28, 24);  // bits per pixel; compression, colours used and important stay 0
    put32(h + 34, static_cast<uint32_t>(imageBytes));
    put32(h + 38, static_cast<uint32_t>(pixelsPerMetreX));
    put32(h + 42, static_cast<uint32_t>(pixelsPerMetreY));
    const size_t pixelBytes = static_cast<size_t>(width) * 3;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = h + kHeaderSize + static_cast<size_t>(y) * rowBytes;
        // With 3 rows, file row 0 takes source row 2.
        std::memcpy(row, pixels + static_cast<ptrdiff_t>(height - 1 - y) * stride, pixelBytes);
        std::fill(row + pixelBytes, row + rowBytes, uint8_t{0});  // the padding
    }
    return writeFileAtomically(file.string(), {std::span<const uint8_t>(h, fileBytes)});
}

}  // namespace qv
