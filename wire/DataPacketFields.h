// The named fields of a packet body, read or written by one list of calls: a
// packet names each field once, so its reading and writing orders cannot drift
// apart.
#pragma once

#include "wire/DataStreamCustom.h"

#include <string>
#include <string_view>

namespace tessaline {

class TPacketFields {
public:
    TPacketFields(bool Reading, TDataStreamCustom& Stream) : Reading(Reading), FStream(Stream) {}

    void String(std::string_view Name, std::string& Value) {
        if (Reading)
            FStream.ReadStringInto(Name, Value);
        else
            FStream.WriteString(Name, Value);
    }
    void Boolean(std::string_view Name, bool& Value) {
        if (Reading)
            Value = FStream.ReadBoolean(Name);
        else
            FStream.WriteBoolean(Name, Value);
    }
    void Integer(std::string_view Name, int32_t& Value) {
        if (Reading)
            Value = FStream.ReadInteger(Name);
        else
            FStream.WriteInteger(Name, Value);
    }
    void DateTime(std::string_view Name, TDateTime& Value) {
        if (Reading)
            Value = FStream.ReadDateTime(Name);
        else
            FStream.WriteDateTime(Name, Value);
    }

    const bool Reading;

private:
    TDataStreamCustom& FStream;
};

} // namespace tessaline
