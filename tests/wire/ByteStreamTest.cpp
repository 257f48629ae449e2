#include "wire/ByteStream.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaline {
namespace {

TEST(MemoryStream, ReadsWritesAndSizes) {
    TMemoryStream S;
    S.Write("abc", 3);
    EXPECT_EQ(S.Bytes(), "abc");
    S.SetPosition(5); // past the end: the gap fills with zeros
    S.Write("z", 1);
    EXPECT_EQ(S.Bytes(), std::string("abc\0\0z", 6));
    S.SetPosition(1);
    S.Write("XY", 2); // overwrite inside
    EXPECT_EQ(S.Bytes(), std::string("aXY\0\0z", 6));

    char Buffer[8] = {};
    S.SetPosition(4);
    EXPECT_EQ(S.Read(Buffer, sizeof Buffer), 2u); // fewer at the end
    EXPECT_EQ(S.Read(Buffer, sizeof Buffer), 0u);
    EXPECT_EQ(S.Remaining(), 0);
    S.SetPosition(100);
    EXPECT_EQ(S.Remaining(), 0);
    EXPECT_EQ(S.Read(Buffer, 1), 0u);

    S.SetSize(2); // a position beyond the new end moves to the end
    EXPECT_EQ(S.Position(), 2);
    EXPECT_EQ(S.Bytes(), "aX");
    S.SetSize(4);
    EXPECT_EQ(S.Bytes(), std::string("aX\0\0", 4));
    S.SetPosition(-3);
    EXPECT_EQ(S.Position(), 0);
}

TEST(MemoryStream, CopyFromStopsWhereTheSourceEnds) {
    std::string Big(10000, 'q');
    Big[9999] = 'e';
    TMemoryStream Source(Big);
    Source.SetPosition(1);
    TMemoryStream Dest;
    EXPECT_EQ(Dest.CopyFrom(Source, 1LL << 40), 9999);
    EXPECT_EQ(Dest.Bytes(), Big.substr(1));
    TMemoryStream Empty;
    EXPECT_EQ(Dest.CopyFrom(Empty, 10), 0);
}

} // namespace
} // namespace tessaline
