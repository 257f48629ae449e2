/*
 * Checks that StoreBigEndian and LoadBigEndian, and their little-endian counterparts, write and
 * read back signed and unsigned 16, 32 and 64 bit integers and a double. Each value comes with its
 * expected big-endian bytes, and one helper runs all four conversions on it.
 */
#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tessaline {
namespace {

// Stores Value both ways and loads it back; the big-endian bytes are the
// little-endian ones reversed, whatever the machine.
template <typename T> void ExpectBothOrders(T Value, const std::vector<unsigned char>& Big) {
    // ASSERT stops the helper when a table has the wrong length, before LoadBigEndian reads
    // sizeof(T) bytes from it.
    ASSERT_EQ(Big.size(), sizeof(T));
    std::array<unsigned char, sizeof(T)> Bytes{};
    StoreBigEndian(Bytes.data(), Value);
    EXPECT_EQ(std::vector<unsigned char>(Bytes.begin(), Bytes.end()), Big);
    EXPECT_EQ(LoadBigEndian<T>(Big.data()), Value);
    StoreLittleEndian(Bytes.data(), Value);
    EXPECT_EQ(std::vector<unsigned char>(Bytes.begin(), Bytes.end()),
              std::vector<unsigned char>(Big.rbegin(), Big.rend()));
    // The little-endian load reads the buffer the little-endian store just filled, so both
    // directions are covered.
    EXPECT_EQ(LoadLittleEndian<T>(Bytes.data()), Value);
}

TEST(ByteOrderTest, BigEndianPutsTheMostSignificantByteFirst) {
    {
        SCOPED_TRACE("16 bit");
        ExpectBothOrders<uint16_t>(0x1234, {0x12, 0x34});
        // Negative values are stored as two's complement: -2 is 0xFFFE, INT32_MIN is 0x80000000,
        // and -256 in 64 bits has only its lowest byte zero.
        ExpectBothOrders<int16_t>(-2, {0xFF, 0xFE});
    }
    {
        SCOPED_TRACE("32 bit");
        ExpectBothOrders<uint32_t>(0x01020304, {0x01, 0x02, 0x03, 0x04});
        ExpectBothOrders<int32_t>(-1, {0xFF, 0xFF, 0xFF, 0xFF});
        ExpectBothOrders<int32_t>(INT32_MIN, {0x80, 0x00, 0x00, 0x00});
        ExpectBothOrders<int32_t>(200, {0x00, 0x00, 0x00, 0xC8});
    }
    {
        SCOPED_TRACE("64 bit");
        ExpectBothOrders<uint64_t>(0x0102030405060708, {1, 2, 3, 4, 5, 6, 7, 8});
        ExpectBothOrders<int64_t>(-256, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00});
        // 1.0 as an IEEE 754 double has sign 0, exponent 1023 (0x3FF) and no mantissa bits, so
        // only the top two bytes are set.
        ExpectBothOrders<double>(1.0, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
    }
}

} // namespace
} // namespace tessaline
