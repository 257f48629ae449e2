/*
 * Implements the typed data stream over a borrowed byte stream. Field reads check name and type
 * code before the value, trying a direct in-memory path first and falling back to item reads that
 * report what is wrong. Look-ahead saves and restores the position through a bookmark. Nested data
 * streams are copied field by field until their end field, with a depth counter on the source
 * bounding the recursion. Every length taken from the data is checked against the bytes that
 * remain before anything is sized for it.
 */
#include "wire/DataStreamCustom.h"

#include "platform/AsciiText.h"
#include "platform/ByteOrder.h"

#include <cstring>
#include <limits>

namespace tessaline {

namespace {

// Both names are matched case-blind by FindBookmark and map to fixed slots instead of the list.
constexpr std::string_view PeekAheadBookmark = "PEEK_AHEAD_BOOKMARK";
constexpr std::string_view HeaderBookmark = "COMMUNICATIONS_HEADER_READ";

// Counts the nesting of data streams being read from one source; every nested read
// of that source passes through here, so the bound holds at any depth.
class TNestingGuard {
public:
    // The check comes before the increment: when a constructor throws, its destructor does not
    // run, so nothing may need undoing.
    explicit TNestingGuard(int& Depth) : FDepth(Depth) {
        if (FDepth >= TDataStreamCustom::MaxNestingDepth)
            throw EMalformedDataStream(
                Format("Malformed data stream: data streams nested deeper than %d levels",
                       TDataStreamCustom::MaxNestingDepth));
        ++FDepth;
    }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;
    ~TNestingGuard() { --FDepth; }

private:
    int& FDepth;
};

} // namespace

// ---- positions and whole-content operations -------------------------------------------

bool TDataStreamCustom::CheckStream(bool RaiseIfNone) {
    if (FStream != nullptr)
        return true;
    if (RaiseIfNone)
        throw Exception("No stream specified to read/write from");
    return false;
}

int64_t* TDataStreamCustom::FindBookmark(std::string_view Name) {
    // An exact comparison is tried before the case-blind one. The returned pointer into FBookmarks
    // is valid only until the list grows.
    if (Name == PeekAheadBookmark || SameText(Name, PeekAheadBookmark))
        return &FPeekAheadMark;
    if (Name == HeaderBookmark || SameText(Name, HeaderBookmark))
        return &FHeaderMark;
    for (auto& [Key, Value] : FBookmarks)
        if (SameText(Key, Name))
            return &Value;
    return nullptr;
}

void TDataStreamCustom::SetBookmark(std::string_view Name) {
    CheckStream(true);
    const int64_t Position = FStream->Position();
    if (int64_t* Mark = FindBookmark(Name))
        *Mark = Position;
    else
        FBookmarks.emplace_back(std::string(Name), Position);
}

void TDataStreamCustom::GotoBookmark(std::string_view Name) {
    CheckStream(true);
    const int64_t* Mark = FindBookmark(Name);
    // The fixed slots hold -1 until set, so an unset mark, like an unknown name, moves to 0.
    FStream->SetPosition(Mark != nullptr && *Mark >= 0 ? *Mark : 0);
}

void TDataStreamCustom::Truncate() {
    CheckStream(true);
    FStream->SetSize(FStream->Position());
}

void TDataStreamCustom::Reset() {
    CheckStream(true);
    FStream->SetPosition(0);
}

int64_t TDataStreamCustom::LoadFromStream(TByteStream& Source) {
    CheckStream(true);
    // Loading a stream into itself keeps the content and only moves to the end, as the contract
    // says. Emptying first would destroy the very data to be copied.
    if (&Source == FStream) {
        FStream->SetPosition(FStream->Size());
        return FStream->Size();
    }
    FStream->SetSize(0);
    FStream->SetPosition(0);
    Source.SetPosition(0);
    return FStream->CopyFrom(Source, Source.Size());
}

int64_t TDataStreamCustom::SaveToStream(TByteStream& Dest) {
    CheckStream(true);
    // Rewinding first makes CopyFrom read the whole content from offset 0.
    Reset();
    if (&Dest == FStream)
        return FStream->Size();
    Dest.SetSize(0);
    Dest.SetPosition(0);
    return Dest.CopyFrom(*FStream, FStream->Size());
}

// ---- reading: items ---------------------------------------------------------------------

void TDataStreamCustom::RaiseCutShort(const char* What, size_t Got, size_t Count) {
    throw EMalformedDataStream(
        Format("Malformed data stream: %s cut short at position %lld (%d of %d bytes)", What,
               static_cast<long long>(FStream->Position()), static_cast<int>(Got),
               static_cast<int>(Count)));
}

size_t TDataStreamCustom::ReadLength(const char* What, bool EmptyAtEnd) {
    // With EmptyAtEnd and no bytes left, the length reads as 0 without consuming anything; this is
    // how a name at the end of the data reads as empty.
    if (EmptyAtEnd && Remaining() == 0)
        return 0;
    unsigned char Bytes[4];
    ReadExact(Bytes, sizeof Bytes, What);
    const auto Length = LoadLittleEndian<int32_t>(Bytes);
    if (Length < 0)
        throw EMalformedDataStream(Format("Malformed data stream: %s length %d is negative", What,
                                          static_cast<int>(Length)));
    // The comparison happens after the four length bytes are consumed. With 10 bytes left before
    // the item, 6 remain, so a length of 7 is refused before any buffer is sized.
    if (Length > Remaining())
        throw EMalformedDataStream(
            Format("Malformed data stream: %s length %d exceeds the %lld bytes that remain", What,
                   static_cast<int>(Length), static_cast<long long>(Remaining())));
    return static_cast<size_t>(Length);
}

bool TDataStreamCustom::ReadName(std::string_view Expected, bool RaiseOnMismatch) {
    CheckStream(true);
    // At the end of the data the found name is empty, so reading any named field there fails as a
    // mismatch that reports found [].
    const size_t Length = ReadLength("name", true);
    FFoundName.resize(Length);
    ReadExact(FFoundName.data(), Length, "name");
    if (FFoundName == Expected)
        return true;
    if (RaiseOnMismatch)
        throw Exception(
            Format("Expected value [%s], found [%s] instead", std::string(Expected), FFoundName));
    return false;
}

bool TDataStreamCustom::ReadTypeCode(int16_t Expected, bool RaiseOnMismatch) {
    CheckStream(true);
    const int16_t Found = ReadSmallIntValue();
    if (Found == Expected)
        return true;
    if (RaiseOnMismatch)
        throw Exception(Format("Expected value type [%d], found [%d] instead",
                               static_cast<int>(Expected), static_cast<int>(Found)));
    return false;
}

bool TDataStreamCustom::ReadHeaderInMemory(std::string_view ExpectedName,
                                           int16_t ExpectedTypeCode) {
    const int64_t Left = FMemory->Remaining();
    const size_t NameSize = ExpectedName.size();
    // A header takes 4 length bytes, the name and 2 type-code bytes: for "Count", 4 + 5 + 2 = 11
    // bytes must remain.
    if (Left < static_cast<int64_t>(NameSize + 6))
        return false;
    const auto* At = reinterpret_cast<const unsigned char*>(FMemory->Data() + FMemory->Position());
    if (LoadLittleEndian<int32_t>(At) != static_cast<int32_t>(NameSize) ||
        std::memcmp(At + 4, ExpectedName.data(), NameSize) != 0 ||
        LoadLittleEndian<int16_t>(At + 4 + NameSize) != ExpectedTypeCode)
        return false;
    FMemory->SetPosition(FMemory->Position() + static_cast<int64_t>(NameSize + 6));
    return true;
}

bool TDataStreamCustom::ReadHeader(std::string_view ExpectedName, int16_t ExpectedTypeCode,
                                   bool RaiseOnMismatch) {
    // The fast path either consumes a matching header whole or leaves the position alone, so the
    // general path then reads the same bytes again.
    if (FMemory != nullptr && ReadHeaderInMemory(ExpectedName, ExpectedTypeCode))
        return true;
    // Malformed bytes stay recognisable as such through the wrapping.
    try {
        return ReadName(ExpectedName, RaiseOnMismatch) &&
               ReadTypeCode(ExpectedTypeCode, RaiseOnMismatch);
    } catch (const EMalformedDataStream& E) {
        throw EMalformedDataStream(Format("Encountered error while reading value [%s]:%s",
                                          std::string(ExpectedName), E.Message()));
    } catch (const Exception& E) {
        throw Exception(Format("Encountered error while reading value [%s]:%s",
                               std::string(ExpectedName), E.Message()));
    }
}

bool TDataStreamCustom::PeekNext(std::string& Name, TDataStreamValueType& ValueType) {
    Name.clear();
    ValueType = dvtNone;
    if (!CheckStream(false))
        return false;
    bool Result = false;
    // The bookmark holds the start position, so whatever is read below, or fails part way, is
    // undone by the final goto.
    SetBookmark(PeekAheadBookmark);
    try {
        ReadStringValueOrEmpty(Name);
        // An empty name, whether at the end of the data or stored with length 0, ends the
        // look-ahead without reading a type code.
        if (!Name.empty()) {
            ValueType = ValueTypeOfCode(ReadSmallIntValue());
            Result = ValueType != dvtNone;
        }
    } catch (const Exception&) {
        ValueType = dvtNone;
        Result = false;
    }
    GotoBookmark(PeekAheadBookmark);
    return Result;
}

// ---- reading: values --------------------------------------------------------------------

bool TDataStreamCustom::ReadBooleanValue() {
    // Only 1 is true; 0, 2 or any other value reads as false.
    return ReadSmallIntValue() == 1;
}

uint16_t TDataStreamCustom::ReadWordValue() {
    unsigned char Bytes[2];
    ReadExact(Bytes, sizeof Bytes, "16-bit value");
    return LoadLittleEndian<uint16_t>(Bytes);
}

int16_t TDataStreamCustom::ReadSmallIntValue() {
    unsigned char Bytes[2];
    ReadExact(Bytes, sizeof Bytes, "16-bit value");
    return LoadLittleEndian<int16_t>(Bytes);
}

int32_t TDataStreamCustom::ReadIntegerValue() {
    unsigned char Bytes[4];
    ReadExact(Bytes, sizeof Bytes, "32-bit value");
    return LoadLittleEndian<int32_t>(Bytes);
}

int64_t TDataStreamCustom::ReadInt64Value() {
    unsigned char Bytes[8];
    ReadExact(Bytes, sizeof Bytes, "64-bit value");
    return LoadLittleEndian<int64_t>(Bytes);
}

double TDataStreamCustom::ReadDoubleValue() {
    unsigned char Bytes[8];
    ReadExact(Bytes, sizeof Bytes, "floating-point value");
    return LoadLittleEndian<double>(Bytes);
}

TDateTime TDataStreamCustom::ReadDateTimeValue() {
    return ReadDoubleValue();
}

void TDataStreamCustom::ReadStringValue(std::string& S) {
    if (FMemory != nullptr && FMemory->Remaining() >= 4) {
        // Straight from memory when the length is sound; otherwise the general path
        // below reports what is wrong.
        const char* At = FMemory->Data() + FMemory->Position();
        const auto Length = LoadLittleEndian<int32_t>(reinterpret_cast<const unsigned char*>(At));
        // Remaining minus 4 leaves out the length bytes themselves: with 10 bytes left, a length
        // of up to 6 is taken here.
        if (Length >= 0 && Length <= FMemory->Remaining() - 4) {
            S.assign(At + 4, static_cast<size_t>(Length));
            FMemory->SetPosition(FMemory->Position() + 4 + Length);
            return;
        }
    }
    // The general path raises for a negative or oversized length. Unlike a name, a string length
    // missing at the end of the data is cut short, not read as empty.
    const size_t Length = ReadLength("string", false);
    S.resize(Length);
    ReadExact(S.data(), Length, "string");
}

void TDataStreamCustom::ReadStringValueOrEmpty(std::string& S) {
    const size_t Length = ReadLength("name", true);
    S.resize(Length);
    ReadExact(S.data(), Length, "name");
}

void TDataStreamCustom::ReadStreamValue(TByteStream& Dest, int64_t Count) {
    // The count arrives as an int64 but is limited to the int32 range, and then to what remains,
    // before any byte is copied.
    if (Count < 0 || Count > std::numeric_limits<int32_t>::max())
        throw EMalformedDataStream(
            Format("Malformed data stream: stream length %lld is outside 0..2147483647",
                   static_cast<long long>(Count)));
    if (Count > Remaining())
        throw EMalformedDataStream(
            Format("Malformed data stream: stream length %lld exceeds the %lld bytes that remain",
                   static_cast<long long>(Count), static_cast<long long>(Remaining())));
    Dest.CopyFrom(*FStream, Count);
}

bool TDataStreamCustom::SharesByteStream(TDataStreamBase& Other) {
    if (&Other == this)
        return true;
    // A data stream of another kind is recognised only when it is this very object, since its byte
    // stream cannot be reached from here.
    auto* const OtherCustom = dynamic_cast<TDataStreamCustom*>(&Other);
    return OtherCustom != nullptr && OtherCustom->GetStream() != nullptr &&
           OtherCustom->GetStream() == GetStream();
}

void TDataStreamCustom::ReadDataStreamValue(TDataStreamBase& Dest) {
    if (SharesByteStream(Dest))
        throw Exception("A data stream cannot be read into itself");
    // Reset followed by Truncate cuts Dest at 0, emptying it before the nested fields are
    // appended.
    Dest.Reset();
    Dest.Truncate();
    CopyNestedFields(Dest);
}

void TDataStreamCustom::CopyNestedFields(TDataStreamBase& Dest) {
    // The guard holds the raised depth for the whole copy of this level, including every nested
    // level reached from the loop below.
    TNestingGuard Guard(FNestingDepth);
    auto* const DirectDest = dynamic_cast<TDataStreamCustom*>(&Dest);
    std::string Name;
    TDataStreamValueType ValueType;
    PeekNext(Name, ValueType);
    // A field named like the end marker but of another type is copied as data; only the Integer
    // one ends the level.
    while (!(ValueType == dvtInteger && Name == DataStreamEndMarker)) {
        // A field of a type we do not know, or the data ends before the end field: the
        // data is at fault, not the program.
        if (ValueType == dvtNone)
            throw EMalformedDataStream("Unknown data type for a FieldCopy");
        // With a custom destination, nested streams are copied directly at each level. Otherwise
        // FieldCopy reads them into a temporary through ReadDataStream and this loop again, so the
        // depth guard still applies.
        if (ValueType == dvtDataStream && DirectDest != nullptr)
            CopyNestedField(Name, *DirectDest);
        else
            FieldCopy(Name, ValueType, *this, Dest);
        PeekNext(Name, ValueType);
    }
    ReadInteger(DataStreamEndMarker);
}

void TDataStreamCustom::CopyNestedField(std::string_view Name, TDataStreamCustom& Dest) {
    ReadHeader(Name, dtcDataStream, true);
    // Writes the same layout the nested field has in the source: header, the fields, then an end
    // field of value 0.
    Dest.WriteHeader(Name, dtcDataStream);
    CopyNestedFields(Dest);
    Dest.WriteInteger(DataStreamEndMarker, 0);
}

// ---- reading: fields --------------------------------------------------------------------

bool TDataStreamCustom::ReadBoolean(std::string_view Name, bool) {
    // The in-memory path needs no stream check, since FMemory is null without a stream. When it
    // returns false the position is unchanged, and the general path reads and reports.
    if (int16_t Value; ReadFixedInMemory(Name, dtcBoolean, Value))
        return Value == 1;
    CheckStream(true);
    ReadHeader(Name, dtcBoolean, true);
    return ReadBooleanValue();
}

void TDataStreamCustom::ReadDataStream(std::string_view Name, TDataStreamBase& Dest) {
    CheckStream(true);
    if (SharesByteStream(Dest)) // refused before the header, so that nothing is consumed
        throw Exception("A data stream cannot be read into itself");
    ReadHeader(Name, dtcDataStream, true);
    ReadDataStreamValue(Dest);
}

TDateTime TDataStreamCustom::ReadDateTime(std::string_view Name, TDateTime) {
    if (double Value; ReadFixedInMemory(Name, dtcDateTime, Value))
        return Value;
    CheckStream(true);
    ReadHeader(Name, dtcDateTime, true);
    return ReadDateTimeValue();
}

double TDataStreamCustom::ReadDouble(std::string_view Name, double) {
    if (double Value; ReadFixedInMemory(Name, dtcDouble, Value))
        return Value;
    CheckStream(true);
    ReadHeader(Name, dtcDouble, true);
    return ReadDoubleValue();
}

int64_t TDataStreamCustom::ReadInt64(std::string_view Name, int64_t) {
    if (int64_t Value; ReadFixedInMemory(Name, dtcInt64, Value))
        return Value;
    CheckStream(true);
    ReadHeader(Name, dtcInt64, true);
    return ReadInt64Value();
}

// The Default argument is ignored, as in every read here: a missing or mismatched field raises
// instead.
int32_t TDataStreamCustom::ReadInteger(std::string_view Name, int32_t) {
    if (int32_t Value; ReadFixedInMemory(Name, dtcInteger, Value))
        return Value;
    CheckStream(true);
    ReadHeader(Name, dtcInteger, true);
    return ReadIntegerValue();
}

int16_t TDataStreamCustom::ReadSmallInt(std::string_view Name, int16_t) {
    if (int16_t Value; ReadFixedInMemory(Name, dtcSmallInt, Value))
        return Value;
    CheckStream(true);
    ReadHeader(Name, dtcSmallInt, true);
    return ReadSmallIntValue();
}

void TDataStreamCustom::ReadStream(std::string_view Name, TByteStream& Dest) {
    CheckStream(true);
    // Copying a stream value into the byte stream it is read from would write over the bytes still
    // being read.
    if (&Dest == FStream)
        throw Exception("A stream value cannot be read into its own data stream");
    ReadHeader(Name, dtcStream, true);
    // The stored value is an int64 byte count followed by that many bytes.
    ReadStreamValue(Dest, ReadInt64Value());
    Dest.SetPosition(0);
}

std::string TDataStreamCustom::ReadString(std::string_view Name, std::string_view) {
    std::string Value;
    ReadStringInto(Name, Value);
    return Value;
}

void TDataStreamCustom::ReadStringInto(std::string_view Name, std::string& Value) {
    // A matching in-memory header is consumed whole; otherwise the general path reads it and
    // raises on a mismatch. Either way the value is read the same way afterwards.
    if (FMemory == nullptr || !ReadHeaderInMemory(Name, dtcString)) {
        CheckStream(true);
        ReadHeader(Name, dtcString, true);
    }
    ReadStringValue(Value);
}

} // namespace tessaline
