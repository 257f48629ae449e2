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
    TPacketFields(bool Reading, TDataStreamCustom& Stream) : Reading(Reading), Stream(Stream) {}

    void String(std::string_view Name, std::string& Value) {
        if (Reading)
            Stream.ReadStringInto(Name, Value);
        else
            Stream.WriteString(Name, Value);
    }
    void Boolean(std::string_view Name, bool& Value) {
        if (Reading)
            Value = Stream.ReadBoolean(Name);
        else
            Stream.WriteBoolean(Name, Value);
    }
    void Integer(std::string_view Name, int32_t& Value) {
        if (Reading)
            Value = Stream.ReadInteger(Name);
        else
            Stream.WriteInteger(Name, Value);
    }
    void DateTime(std::string_view Name, TDateTime& Value) {
        if (Reading)
            Value = Stream.ReadDateTime(Name);
        else
            Stream.WriteDateTime(Name, Value);
    }

    const bool Reading;

private:
    TDataStreamCustom& Stream;
};

} // namespace tessaline
