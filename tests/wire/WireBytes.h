// Builders of expected data stream bytes, so that golden layouts read like the
// format: a field is its name item, its type code and its value.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tessaline::test {

// Writes the low Size bytes of Value, least significant first; Le(0x0102, 2) gives bytes 0x02,
// 0x01.
inline std::string Le(uint64_t Value, int Size) {
    std::string Out;
    for (int I = 0; I < Size; ++I)
        Out += static_cast<char>((Value >> (8 * I)) & 0xFF);
    return Out;
}
inline std::string I16(int16_t V) {
    // Casting to the unsigned type keeps the two's-complement bits, so I16(-1) gives 0xFF, 0xFF.
    return Le(static_cast<uint16_t>(V), 2);
}
inline std::string I32(int32_t V) {
    return Le(static_cast<uint32_t>(V), 4);
}
inline std::string I64(int64_t V) {
    return Le(static_cast<uint64_t>(V), 8);
}
inline std::string F64(double V) {
    uint64_t Bits;
    static_assert(sizeof Bits == sizeof V);
    // Copies the raw bits of the double, so the expected bytes match its in-memory IEEE layout.
    std::memcpy(&Bits, &V, sizeof V);
    return Le(Bits, 8);
}
inline std::string Str(std::string_view S) {
    // A 32-bit length prefix, then the bytes with no terminator; Str("ab") is 02 00 00 00 'a' 'b'.
    return I32(static_cast<int32_t>(S.size())) + std::string(S);
}
inline std::string Head(std::string_view Name, int16_t Code) {
    // Every field starts with its name as a length-prefixed string, followed by a 16-bit type
    // code.
    return Str(Name) + I16(Code);
}

inline std::string IntegerField(std::string_view N, int32_t V) {
    // Type codes used by these builders: 1 string, 2 integer, 3 small integer, 5 date-time, 6
    // 64-bit integer and 7 boolean.
    return Head(N, 2) + I32(V);
}
inline std::string SmallIntField(std::string_view N, int16_t V) {
    return Head(N, 3) + I16(V);
}
inline std::string Int64Field(std::string_view N, int64_t V) {
    return Head(N, 6) + I64(V);
}
inline std::string StringField(std::string_view N, std::string_view V) {
    return Head(N, 1) + Str(V);
}
inline std::string BooleanField(std::string_view N, bool V) {
    return Head(N, 7) + I16(V ? 1 : 0);
}
inline std::string DateTimeField(std::string_view N, double V) {
    return Head(N, 5) + F64(V);
}
inline std::string EndField() {
    // The end marker is an ordinary integer field with a reserved name and the value 0.
    return IntegerField("InternalDataStreamReadMarker", 0);
}

// The header of a packet; responses and notifications add the error fields.
inline std::string PacketHeader(int32_t ID, std::string_view Name, int16_t Type, int64_t Error = 0,
                                std::string_view ErrorMsg = {}) {
    // Version is always written as 0.
    std::string Out = IntegerField("ID", ID) + StringField("Name", Name) +
                      SmallIntField("Type", Type) + IntegerField("Version", 0);
    // Type 0 is a request, which has no error fields; every other type appends Error as a 64-bit
    // integer and then ErrorMsg.
    if (Type != 0)
        Out += Int64Field("Error", Error) + StringField("ErrorMsg", ErrorMsg);
    return Out;
}

} // namespace tessaline::test
