#pragma once
// Byte-order swaps and loads of little- or big-endian values from raw header bytes.
// Everything goes through memcpy, so unaligned header offsets are fine.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qv {

// The value with its bytes in reverse order (integers and IEEE floats of any size).
template <typename T>
    requires std::is_trivially_copyable_v<T>
T byteSwapped(T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) {
        unsigned char t = b[i];
        b[i] = b[sizeof(T) - 1 - i];
        b[sizeof(T) - 1 - i] = t;
    }
    std::memcpy(&v, b, sizeof(T));
    return v;
}

inline constexpr bool hostIsLittleEndian = std::endian::native == std::endian::little;

// The value stored at p in the given byte order.
template <typename T>
    requires std::is_trivially_copyable_v<T>
T loadValue(const void* p, bool littleEndian) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return littleEndian == hostIsLittleEndian ? v : byteSwapped(v);
}
template <typename T>
T loadLE(const void* p) {
    return loadValue<T>(p, true);
}
template <typename T>
T loadBE(const void* p) {
    return loadValue<T>(p, false);
}

// Stores v at p in the given byte order.
template <typename T>
    requires std::is_trivially_copyable_v<T>
void storeValue(void* p, T v, bool littleEndian) {
    if (littleEndian != hostIsLittleEndian) v = byteSwapped(v);
    std::memcpy(p, &v, sizeof(T));
}
template <typename T>
void storeLE(void* p, T v) {
    storeValue<T>(p, v, true);
}
template <typename T>
void storeBE(void* p, T v) {
    storeValue<T>(p, v, false);
}

// The system's own swap routines.
int16_t SWAP2(int16_t v);
void SWAP4(int32_t& v);
void PSWAP4I(int32_t& v);
void XSWAP4R(float& v);
void PSWAP4R(float& v);
int32_t SWAP4R4I(float v);  // the swapped four bytes, read as an int32
int32_t CONV4R4I(float v);  // the unchanged four bytes, read as an int32
double SWAP8R(double v);
double SWAP64R(double v);
void XSWAP8R(double& v);
int16_t MAKESMALLINT(uint8_t b0, uint8_t b1);                  // b0 + 256 * b1
float MAKESINGLE(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);  // the little-endian int32's value

}  // namespace qv
