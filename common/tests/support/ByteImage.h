#pragma once
// A binary header fixture written field by field at fixed offsets, in one byte order.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/ByteOrder.h"

namespace qv::test {

struct ByteImage {
    std::string bytes;
    bool little;

    ByteImage(std::size_t size, bool littleEndian) : bytes(size, '\0'), little(littleEndian) {}

    // Grows the image when a field lies past its end.
    char* at(std::size_t offset, std::size_t n) {
        if (bytes.size() < offset + n) bytes.resize(offset + n, '\0');
        return &bytes[offset];
    }
    ByteImage& text(std::size_t offset, std::string_view s) {
        s.copy(at(offset, s.size()), s.size());
        return *this;
    }
    ByteImage& u8(std::size_t offset, uint8_t v) {
        *at(offset, 1) = static_cast<char>(v);
        return *this;
    }
    ByteImage& u16(std::size_t offset, uint16_t v) {
        storeValue<uint16_t>(at(offset, 2), v, little);
        return *this;
    }
    ByteImage& i32(std::size_t offset, int32_t v) {
        storeValue<int32_t>(at(offset, 4), v, little);
        return *this;
    }
    ByteImage& f32(std::size_t offset, float v) {
        storeValue<float>(at(offset, 4), v, little);
        return *this;
    }
    ByteImage& f64(std::size_t offset, double v) {
        storeValue<double>(at(offset, 8), v, little);
        return *this;
    }
};

}  // namespace qv::test
