/*
 * Checks the byte-swapping, byte-joining and load/store helpers with values whose bytes can be
 * told apart. The helpers share no state, so the tests can run in any order; swaps are also
 * applied twice to show that they undo themselves.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/ByteOrder.h"

namespace qv {
namespace {

TEST(ByteOrder, SwapsReverseTheBytes) {
    EXPECT_EQ(SWAP2(0x1234), 0x3412);
    EXPECT_EQ(SWAP2(static_cast<int16_t>(0x80FF)), static_cast<int16_t>(0xFF80));
    int32_t i = 0x12345678;
    SWAP4(i);
    EXPECT_EQ(i, 0x78563412);
    PSWAP4I(i);
    EXPECT_EQ(i, 0x12345678);
    EXPECT_EQ(CONV4R4I(1.0f), 0x3F800000);
    EXPECT_EQ(SWAP4R4I(1.0f), 0x0000803F);
    float f = 1.0f;
    XSWAP4R(f);
    EXPECT_EQ(CONV4R4I(f), 0x0000803F);
    PSWAP4R(f);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(std::bit_cast<uint64_t>(SWAP8R(1.0)), 0x000000000000F03FULL);
    EXPECT_EQ(SWAP64R(SWAP8R(-2.75)), -2.75);
    double d = 3.5;
    XSWAP8R(d);
    XSWAP8R(d);
    EXPECT_EQ(d, 3.5);
}

TEST(ByteOrder, BytesToNumbers) {
    EXPECT_EQ(MAKESMALLINT(0x34, 0x12), 0x1234);
    EXPECT_EQ(MAKESMALLINT(0xFF, 0xFF), -1);
    // The four bytes come lowest first and form a signed integer that is then converted to float,
    // not a float's bit pattern: 0, 1, 0, 0 gives 256.
    EXPECT_EQ(MAKESINGLE(1, 0, 0, 0), 1.0f);
    EXPECT_EQ(MAKESINGLE(0xFF, 0xFF, 0xFF, 0xFF), -1.0f);
    EXPECT_EQ(MAKESINGLE(0, 1, 0, 0), 256.0f);
}

TEST(ByteOrder, LoadsAndStoresAtUnalignedOffsets) {
    // The leading 0xAA pushes the values to odd offsets; the last four bytes are 1.0f, little
    // endian.
    const uint8_t bytes[] = {0xAA, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(loadLE<uint16_t>(bytes + 1), 0x0201);
    EXPECT_EQ(loadBE<uint16_t>(bytes + 1), 0x0102);
    EXPECT_EQ(loadLE<int32_t>(bytes + 1), 0x04030201);
    EXPECT_EQ(loadBE<uint32_t>(bytes + 1), 0x01020304u);
    EXPECT_EQ(loadLE<float>(bytes + 5), 1.0f);
    EXPECT_EQ(loadValue<float>(bytes + 5, false), std::bit_cast<float>(0x0000803Fu));
    uint8_t out[9] = {};
    storeBE<int32_t>(out + 3, -2);
    EXPECT_EQ(out[3], 0xFF);
    EXPECT_EQ(out[6], 0xFE);
    // 1.0 has the bits 0x3FF0000000000000, so the top byte lands last, at 1 + 7 = 8.
    storeLE<double>(out + 1, 1.0);
    EXPECT_EQ(out[8], 0x3F);
    EXPECT_EQ(out[7], 0xF0);
    EXPECT_EQ(loadLE<double>(out + 1), 1.0);
}

}  // namespace
}  // namespace qv
