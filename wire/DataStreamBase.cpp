/*
 * Maps stored type codes to the value types that look-ahead reports. Also copies one named field
 * between any two data streams by reading it with the matching typed read and writing it back
 * under the same name.
 */
#include "wire/DataStreamBase.h"

#include "wire/DataStreamMemory.h"

namespace tessaline {

TDataStreamValueType ValueTypeOfCode(int16_t Code) {
    // Codes and ordinals differ, so each is mapped case by case: code 1 (String) gives dvtString,
    // whose ordinal is 8.
    switch (Code) {
    case dtcString:
        return dvtString;
    case dtcInteger:
        return dvtInteger;
    case dtcSmallInt:
        return dvtSmallInt;
    case dtcDouble:
        return dvtDouble;
    case dtcDateTime:
        return dvtDateTime;
    case dtcInt64:
        return dvtInt64;
    case dtcBoolean:
        return dvtBoolean;
    case dtcStream:
        return dvtStream;
    case dtcDataStream:
        return dvtDataStream;
    default:
        return dvtNone;
    }
}

void TDataStreamBase::FieldCopy(std::string_view Name, TDataStreamValueType ValueType,
                                TDataStreamBase& Source, TDataStreamBase& Dest) {
    switch (ValueType) {
    case dvtBoolean:
        Dest.WriteBoolean(Name, Source.ReadBoolean(Name));
        break;
    case dvtDateTime:
        Dest.WriteDateTime(Name, Source.ReadDateTime(Name));
        break;
    case dvtDouble:
        Dest.WriteDouble(Name, Source.ReadDouble(Name));
        break;
    case dvtInt64:
        Dest.WriteInt64(Name, Source.ReadInt64(Name));
        break;
    case dvtInteger:
        Dest.WriteInteger(Name, Source.ReadInteger(Name));
        break;
    case dvtSmallInt:
        Dest.WriteSmallInt(Name, Source.ReadSmallInt(Name));
        break;
    case dvtString:
        Dest.WriteString(Name, Source.ReadString(Name));
        break;
    case dvtStream: {
        TMemoryStream Temp;
        Source.ReadStream(Name, Temp);
        Temp.SetPosition(0);
        Dest.WriteStream(Name, Temp);
        break;
    }
    case dvtDataStream: {
        TDataStreamMemory Temp;
        Source.ReadDataStream(Name, Temp);
        // After the read, Temp's position is past the copied fields; the rewind makes the write
        // start at the first of them.
        Temp.Reset();
        Dest.WriteDataStream(Name, Temp);
        break;
    }
    default:
        // dvtNone and any other value end here with the general exception. The custom stream's
        // nested copy checks for dvtNone before calling this, so that it can raise the
        // malformed-data exception instead.
        throw Exception("Unknown data type for a FieldCopy");
    }
}

} // namespace tessaline
