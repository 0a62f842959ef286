/*
 * Gives named, non-template forms of the swaps and loads in the header; some change their argument
 * in place, others return the result.
 */
#include "common/ByteOrder.h"

namespace qv {

int16_t SWAP2(int16_t v) { return byteSwapped(v); }
void SWAP4(int32_t& v) { v = byteSwapped(v); }
void PSWAP4I(int32_t& v) { v = byteSwapped(v); }
void XSWAP4R(float& v) { v = byteSwapped(v); }
void PSWAP4R(float& v) { v = byteSwapped(v); }
int32_t SWAP4R4I(float v) { return std::bit_cast<int32_t>(byteSwapped(v)); }
int32_t CONV4R4I(float v) { return std::bit_cast<int32_t>(v); }
double SWAP8R(double v) { return byteSwapped(v); }
double SWAP64R(double v) { return byteSwapped(v); }
void XSWAP8R(double& v) { v = byteSwapped(v); }

int16_t MAKESMALLINT(uint8_t b0, uint8_t b1) { return static_cast<int16_t>(static_cast<uint16_t>(b0 | (b1 << 8))); }

// Converts the integer's value, not its bit pattern: bytes 1, 0, 0, 0 give 1.0. Values beyond 2^24
// may be rounded.
float MAKESINGLE(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    const uint8_t bytes[4] = {b0, b1, b2, b3};
    return static_cast<float>(loadLE<int32_t>(bytes));
}

}  // namespace qv
