// The data stream over a byte stream that it borrows (never frees). Used on one
// thread at a time; the bookmark list and the scratch name buffer are its state.
//
// Bad data from outside, decided here:
// - a name item at the very end of the data reads as the empty name (so look-ahead
//   ends there and a read names what it missed); every other item that is cut short,
//   a fixed-size value included, is a malformed data stream rather than a zero;
// - a string or name length that is negative or larger than the bytes that remain, and
//   a stream length outside 0..2^31-1 or larger than what remains, are malformed, and
//   nothing is allocated for them;
// - nested data streams deeper than MaxNestingDepth are malformed, and so is a nested
//   data stream with a field of an unknown type code or without its end field (with the
//   system's message, "Unknown data type for a FieldCopy");
// - writing a nested data stream that holds the end field ("InternalDataStreamReadMarker",
//   Integer) as data is refused, since the reader would end the nested stream there.
#pragma once

#include "platform/ByteOrder.h"
#include "wire/DataStreamBase.h"

#include <cstring>

#include <utility>
#include <vector>

namespace tessaline {

// When the byte stream is a memory stream, a whole field that is as expected is read
// or written straight in memory; anything else goes through the item operations
// below, which report what is wrong.
class TDataStreamCustom : public TDataStreamBase {
public:
    // Nested data streams deeper than this are refused as malformed, so that a
    // hostile server cannot exhaust the stack; real packets nest one level.
    static constexpr int MaxNestingDepth = 32;

    TDataStreamCustom() = default;

    void GotoBookmark(std::string_view Name) override;
    void SetBookmark(std::string_view Name) override;
    void Truncate() override;
    int64_t LoadFromStream(TByteStream& Source) override;
    int64_t SaveToStream(TByteStream& Dest) override;
    bool PeekNext(std::string& Name, TDataStreamValueType& ValueType) override;

    bool ReadBoolean(std::string_view Name, bool Default = false) override;
    void ReadDataStream(std::string_view Name, TDataStreamBase& Dest) override;
    TDateTime ReadDateTime(std::string_view Name, TDateTime Default = 0) override;
    double ReadDouble(std::string_view Name, double Default = 0) override;
    int64_t ReadInt64(std::string_view Name, int64_t Default = 0) override;
    int32_t ReadInteger(std::string_view Name, int32_t Default = 0) override;
    int16_t ReadSmallInt(std::string_view Name, int16_t Default = 0) override;
    void ReadStream(std::string_view Name, TByteStream& Dest) override;
    std::string ReadString(std::string_view Name, std::string_view Default = {}) override;
    void ReadStringInto(std::string_view Name, std::string& Value) override;
    void Reset() override;

    void WriteBoolean(std::string_view Name, bool Value) override;
    void WriteDataStream(std::string_view Name, TDataStreamBase& Source) override;
    void WriteDateTime(std::string_view Name, TDateTime Value) override;
    void WriteDouble(std::string_view Name, double Value) override;
    void WriteInt64(std::string_view Name, int64_t Value) override;
    void WriteInteger(std::string_view Name, int32_t Value) override;
    void WriteSmallInt(std::string_view Name, int16_t Value) override;
    void WriteStream(std::string_view Name, TByteStream& Source) override;
    void WriteString(std::string_view Name, std::string_view Value) override;

    // True when a byte stream is set; with RaiseIfNone its absence raises.
    virtual bool CheckStream(bool RaiseIfNone);
    virtual TByteStream* GetStream() { return FStream; }
    // Reads a name item; a name item at the very end of the data reads as empty.
    virtual bool ReadName(std::string_view Expected, bool RaiseOnMismatch);
    // Name and type code of a field; a failed check is raised wrapped with the expected name.
    virtual bool ReadHeader(std::string_view ExpectedName, int16_t ExpectedTypeCode,
                            bool RaiseOnMismatch);
    virtual bool ReadTypeCode(int16_t Expected, bool RaiseOnMismatch);

    // The value items alone, without name or type code.
    virtual bool ReadBooleanValue();
    virtual void ReadDataStreamValue(TDataStreamBase& Dest);
    virtual TDateTime ReadDateTimeValue();
    virtual double ReadDoubleValue();
    virtual int64_t ReadInt64Value();
    virtual int32_t ReadIntegerValue();
    virtual int16_t ReadSmallIntValue();
    // Copies Count bytes into Dest at its position; Count must be within 0..2^31-1 and
    // within the bytes that remain.
    virtual void ReadStreamValue(TByteStream& Dest, int64_t Count);
    virtual void ReadStringValue(std::string& S);
    virtual uint16_t ReadWordValue();

    virtual void WriteBooleanValue(bool Value);
    virtual void WriteDataStreamValue(TDataStreamBase& Source);
    virtual void WriteDateTimeValue(TDateTime Value);
    virtual void WriteDoubleValue(double Value);
    virtual void WriteInt64Value(int64_t Value);
    virtual void WriteIntegerValue(int32_t Value);
    virtual void WriteNameValue(std::string_view Name);
    virtual void WriteHeader(std::string_view Name, int16_t TypeCode);
    virtual void WriteSmallIntValue(int16_t Value);
    virtual void WriteStreamValue(TByteStream& Source);
    virtual void WriteStringValue(std::string_view S);
    virtual void WriteTypeCode(int16_t Code);
    virtual void WriteWordValue(uint16_t Value);
    // Attaches the borrowed byte stream (or none).
    virtual void SetStream(TByteStream* Stream) { Attach(Stream); }

protected:
    // The byte stream every operation works on; a class that owns its stream sets it here
    // once, and GetStream must return it.
    void AttachOwnStream(TByteStream* Stream) { Attach(Stream); }

private:
    // Reads exactly Count bytes or fails as malformed; What names the item for the message.
    void ReadExact(void* Buffer, size_t Count, const char* What) {
        const size_t Got =
            FMemory != nullptr ? FMemory->Read(Buffer, Count) : FStream->Read(Buffer, Count);
        if (Got != Count)
            RaiseCutShort(What, Got, Count);
    }
    [[noreturn]] void RaiseCutShort(const char* What, size_t Got, size_t Count);
    int64_t Remaining() const {
        return FMemory != nullptr ? FMemory->Remaining() : FStream->Remaining();
    }
    // A header that matches, read straight from memory; false leaves the position alone
    // and lets the general path read it and report what is wrong.
    bool ReadHeaderInMemory(std::string_view ExpectedName, int16_t ExpectedTypeCode);
    // A whole fixed-size field straight from memory when its header matches and its value
    // is all there; false leaves the position alone for the general path.
    template <typename T>
    bool ReadFixedInMemory(std::string_view Name, int16_t TypeCode, T& Value) {
        if (FMemory == nullptr)
            return false;
        const int64_t Position = FMemory->Position();
        const size_t Length = Name.size();
        if (FMemory->Size() - Position < static_cast<int64_t>(Length + 6 + sizeof(T)))
            return false;
        const auto* At = reinterpret_cast<const unsigned char*>(FMemory->Data() + Position);
        if (LoadLittleEndian<int32_t>(At) != static_cast<int32_t>(Length) ||
            std::memcmp(At + 4, Name.data(), Length) != 0 ||
            LoadLittleEndian<int16_t>(At + 4 + Length) != TypeCode)
            return false;
        Value = LoadLittleEndian<T>(At + 6 + Length);
        FMemory->SetPosition(Position + static_cast<int64_t>(Length + 6 + sizeof(T)));
        return true;
    }
    // Name, type code and a fixed-size value in one write to memory, for the usual short
    // names; false when the general path must write it.
    template <typename T>
    bool WriteFixedInMemory(std::string_view Name, int16_t TypeCode, T Value) {
        unsigned char Bytes[128];
        if (FMemory == nullptr || Name.size() + 6 + sizeof(T) > sizeof Bytes)
            return false;
        const size_t Length = Name.size();
        StoreLittleEndian(Bytes, static_cast<int32_t>(Length));
        std::memcpy(Bytes + 4, Name.data(), Length);
        StoreLittleEndian(Bytes + 4 + Length, TypeCode);
        StoreLittleEndian(Bytes + 6 + Length, Value);
        FMemory->Write(Bytes, Length + 6 + sizeof(T));
        return true;
    }
    void Attach(TByteStream* Stream) {
        FStream = Stream;
        FMemory = Stream != nullptr ? Stream->AsMemoryStream() : nullptr;
    }
    // Reads a 32-bit length and checks it against the bytes that remain.
    size_t ReadLength(const char* What, bool EmptyAtEnd);
    // A name item as look-ahead reads it: empty at the very end of the data.
    void ReadStringValueOrEmpty(std::string& S);
    void WriteRaw(const void* Buffer, size_t Count) {
        if (FMemory != nullptr)
            FMemory->Write(Buffer, Count);
        else
            FStream->Write(Buffer, Count);
    }
    // Copies the fields of the nested data stream at the position into Dest, up to and
    // including its end field, which is consumed here and not copied.
    void CopyNestedFields(TDataStreamBase& Dest);
    // Copies one whole nested data stream field Name to Dest, end field included.
    // Nested fields go straight from source to destination: copying each level through
    // a temporary that is then read again would double the work with every level.
    void CopyNestedField(std::string_view Name, TDataStreamCustom& Dest);

    int64_t* FindBookmark(std::string_view Name);
    // Whether Other reads and writes this data stream's own byte stream, whatever data
    // stream object wraps or owns it: a nested copy between the two would empty or
    // overwrite the source before it is read.
    bool SharesByteStream(TDataStreamBase& Other);

    TByteStream* FStream = nullptr;
    TMemoryStream* FMemory = nullptr; // Stream_ when it is in memory, for the fast paths
    // The two bookmarks the packet layer sets on every packet have fixed places, so that
    // reading a packet allocates nothing for them; other names go to the list.
    int64_t FPeekAheadMark = -1;
    int64_t FHeaderMark = -1;
    std::vector<std::pair<std::string, int64_t>> FBookmarks;
    std::string FFoundName; // scratch for name checks, reused to spare allocations
    int FNestingDepth = 0;
};

} // namespace tessaline
