// The writing half of TDataStreamCustom: value items and whole fields.
#include "wire/DataStreamCustom.h"

#include "platform/ByteOrder.h"

#include <cstring>
#include <limits>

namespace tessaline {

// ---- writing: values --------------------------------------------------------------------

void TDataStreamCustom::WriteBooleanValue(bool Value) {
    // A boolean travels as a two-byte small int, 1 or 0, so its bytes are the same as
    // WriteSmallIntValue would give.
    WriteSmallIntValue(Value ? 1 : 0);
}

// Fixed-size values are stored little-endian whatever the host order; 0x1234 goes out as the bytes
// 34 12.
void TDataStreamCustom::WriteWordValue(uint16_t Value) {
    unsigned char Bytes[2];
    StoreLittleEndian(Bytes, Value);
    WriteRaw(Bytes, sizeof Bytes);
}

void TDataStreamCustom::WriteSmallIntValue(int16_t Value) {
    unsigned char Bytes[2];
    StoreLittleEndian(Bytes, Value);
    WriteRaw(Bytes, sizeof Bytes);
}

void TDataStreamCustom::WriteIntegerValue(int32_t Value) {
    unsigned char Bytes[4];
    StoreLittleEndian(Bytes, Value);
    WriteRaw(Bytes, sizeof Bytes);
}

void TDataStreamCustom::WriteInt64Value(int64_t Value) {
    unsigned char Bytes[8];
    StoreLittleEndian(Bytes, Value);
    WriteRaw(Bytes, sizeof Bytes);
}

void TDataStreamCustom::WriteDoubleValue(double Value) {
    unsigned char Bytes[8];
    StoreLittleEndian(Bytes, Value);
    WriteRaw(Bytes, sizeof Bytes);
}

// A date-time goes out as the same eight bytes as a Double value.
void TDataStreamCustom::WriteDateTimeValue(TDateTime Value) {
    WriteDoubleValue(Value);
}

void TDataStreamCustom::WriteStringValue(std::string_view S) {
    // The length prefix is an int32, so a longer string is refused before any byte is written.
    if (S.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw Exception(Format("A string of %lld bytes is too long for a data stream",
                               static_cast<long long>(S.size())));
    // The string is written as a four-byte length followed by the raw bytes with no terminator;
    // "abc" gives 03 00 00 00 61 62 63.
    WriteIntegerValue(static_cast<int32_t>(S.size()));
    WriteRaw(S.data(), S.size());
}

void TDataStreamCustom::WriteNameValue(std::string_view Name) {
    WriteStringValue(Name);
}

void TDataStreamCustom::WriteTypeCode(int16_t Code) {
    WriteSmallIntValue(Code);
}

// A header is the name as a string value followed by the two-byte type code, 4 + name length + 2
// bytes in all.
void TDataStreamCustom::WriteHeader(std::string_view Name, int16_t TypeCode) {
    // Both items in one write for the usual short names.
    unsigned char Bytes[128];
    // A 122-byte name fills the buffer exactly (128 bytes); a 123-byte name takes the two separate
    // writes, which produce the same bytes.
    if (Name.size() + 6 > sizeof Bytes) {
        WriteNameValue(Name);
        WriteTypeCode(TypeCode);
        return;
    }
    StoreLittleEndian(Bytes, static_cast<int32_t>(Name.size()));
    std::memcpy(Bytes + 4, Name.data(), Name.size());
    StoreLittleEndian(Bytes + 4 + Name.size(), TypeCode);
    WriteRaw(Bytes, Name.size() + 6);
}

void TDataStreamCustom::WriteStreamValue(TByteStream& Source) {
    // The whole source is copied from offset 0 whatever its current position, and that position is
    // restored afterwards.
    const int64_t Saved = Source.Position();
    Source.SetPosition(0);
    FStream->CopyFrom(Source, Source.Size());
    Source.SetPosition(Saved);
}

void TDataStreamCustom::WriteDataStreamValue(TDataStreamBase& Source) {
    if (SharesByteStream(Source))
        throw Exception("A data stream cannot be written into itself");
    // A source of this class copies nested data-stream fields through CopyNestedField; any other
    // source goes through FieldCopy.
    auto* const DirectSource = dynamic_cast<TDataStreamCustom*>(&Source);
    // Reading restarts at the source's first field, so fields that were already read are copied
    // too.
    Source.Reset();
    std::string Name;
    TDataStreamValueType ValueType;
    Source.PeekNext(Name, ValueType);
    while (ValueType != dvtNone) {
        // The reader would take this field for the end and misread everything after it.
        if (ValueType == dvtInteger && Name == DataStreamEndMarker)
            throw Exception(Format("Field [%s] cannot be carried inside a nested data stream",
                                   std::string(DataStreamEndMarker)));
        if (ValueType == dvtDataStream && DirectSource != nullptr)
            DirectSource->CopyNestedField(Name, *this);
        else
            FieldCopy(Name, ValueType, Source, *this);
        Source.PeekNext(Name, ValueType);
    }
    // The nested fields end with an Integer field carrying the end marker name and the value 0,
    // which is why that field is refused above.
    WriteInteger(DataStreamEndMarker, 0);
}

// ---- writing: fields --------------------------------------------------------------------

void TDataStreamCustom::WriteBoolean(std::string_view Name, bool Value) {
    // When WriteFixedInMemory reports true the field has been written there, and the stream path
    // below is skipped.
    if (WriteFixedInMemory<int16_t>(Name, dtcBoolean, static_cast<int16_t>(Value ? 1 : 0)))
        return;
    // The stream is checked before the header so that a failure writes nothing.
    CheckStream(true);
    WriteHeader(Name, dtcBoolean);
    WriteBooleanValue(Value);
}

void TDataStreamCustom::WriteDataStream(std::string_view Name, TDataStreamBase& Source) {
    CheckStream(true);
    if (SharesByteStream(Source)) // refused before the header, so that nothing is written
        throw Exception("A data stream cannot be written into itself");
    WriteHeader(Name, dtcDataStream);
    WriteDataStreamValue(Source);
}

void TDataStreamCustom::WriteDateTime(std::string_view Name, TDateTime Value) {
    if (WriteFixedInMemory<double>(Name, dtcDateTime, Value))
        return;
    CheckStream(true);
    WriteHeader(Name, dtcDateTime);
    WriteDateTimeValue(Value);
}

void TDataStreamCustom::WriteDouble(std::string_view Name, double Value) {
    if (WriteFixedInMemory<double>(Name, dtcDouble, Value))
        return;
    CheckStream(true);
    WriteHeader(Name, dtcDouble);
    WriteDoubleValue(Value);
}

void TDataStreamCustom::WriteInt64(std::string_view Name, int64_t Value) {
    if (WriteFixedInMemory<int64_t>(Name, dtcInt64, Value))
        return;
    CheckStream(true);
    WriteHeader(Name, dtcInt64);
    WriteInt64Value(Value);
}

void TDataStreamCustom::WriteInteger(std::string_view Name, int32_t Value) {
    if (WriteFixedInMemory<int32_t>(Name, dtcInteger, Value))
        return;
    CheckStream(true);
    WriteHeader(Name, dtcInteger);
    WriteIntegerValue(Value);
}

void TDataStreamCustom::WriteSmallInt(std::string_view Name, int16_t Value) {
    if (WriteFixedInMemory<int16_t>(Name, dtcSmallInt, Value))
        return;
    CheckStream(true);
    WriteHeader(Name, dtcSmallInt);
    WriteSmallIntValue(Value);
}

void TDataStreamCustom::WriteStream(std::string_view Name, TByteStream& Source) {
    CheckStream(true);
    if (&Source == FStream)
        throw Exception("A data stream's own bytes cannot be written into it as a stream value");
    const int64_t Size = Source.Size();
    // Only sizes that fit an int32 are accepted, yet the size is written as an eight-byte Int64
    // ahead of the bytes.
    if (Size > std::numeric_limits<int32_t>::max())
        throw Exception(Format("A stream of %lld bytes is too long for a data stream",
                               static_cast<long long>(Size)));
    WriteHeader(Name, dtcStream);
    WriteInt64Value(Size);
    WriteStreamValue(Source);
}

void TDataStreamCustom::WriteString(std::string_view Name, std::string_view Value) {
    // The size test comes first, so the cast to int32 can never truncate; on the in-memory path
    // only the string bytes remain, and they are appended to FMemory.
    if (Value.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()) &&
        WriteFixedInMemory<int32_t>(Name, dtcString, static_cast<int32_t>(Value.size()))) {
        FMemory->Write(Value.data(), Value.size());
        return;
    }
    // An oversized string reaches this path and is refused by WriteStringValue only after the
    // header has been written.
    CheckStream(true);
    WriteHeader(Name, dtcString);
    WriteStringValue(Value);
}

} // namespace tessaline
