// The base of every packet class: the header every packet starts with ("ID",
// "Name", "Type", "Version"), the error fields of responses and notifications,
// and the hooks through which packet classes read, write and act on their fields.
//
// A packet class derives from TDataPacketBase, gives its name through a static
// ClassPacketName() (the registry needs it without an object) returned again by
// PacketName(), and overrides Serialize to run the base first and then its own
// fields, in the same order for reading and writing. The Boolean query that every
// packet class answered false is left out: nothing asks it.
#pragma once

#include "platform/Exception.h"
#include "wire/DataPacketData.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaline {

// Raised by the packet layer.
class EPacketException : public Exception {
public:
    using Exception::Exception;
};

// The four header fields as read from a data stream.
struct TDataPacketHeader {
    int32_t ID = 0;
    TDataPacketType PacketType = dptRequest;
    std::string Name;
    int32_t Version = 0;
};

class TDataPacketBase {
public:
    TDataPacketBase() = default;
    TDataPacketBase(const TDataPacketBase&) = delete;
    TDataPacketBase& operator=(const TDataPacketBase&) = delete;
    virtual ~TDataPacketBase() = default;

    // Acts on a parsed packet; nothing in the base.
    virtual void Handle(TDataPacketData& Data);
    // Sets Error and ErrorMsg, then raises EPacketException naming this packet.
    virtual void RaiseError(const std::string& Msg, int64_t Code);
    // Formats the message printf-style (std::string for %s) and calls RaiseError; the
    // code comes before the arguments, which must be last.
    template <typename... Args>
    void RaiseErrorFmt(TFormatString<std::type_identity_t<Args>...> Fmt, int64_t Code,
                       const Args&... Arguments) {
        RaiseError(Format(Fmt, Arguments...), Code);
    }
    // The name under which the class is registered and which it writes into "Name".
    static constexpr std::string_view ClassPacketName() { return "default"; }
    virtual std::string_view PacketName() const { return ClassPacketName(); }
    // Reads the packet from Data's stream (Reading) or writes it there.
    virtual void Serialize(bool Reading, TDataPacketData& Data);

    // Reads the four header fields. With Restore the position is put back afterwards,
    // also when a read fails, so that the full parse can read the header again.
    static void ReadPacketHeader(TDataStreamBase& Stream, TDataPacketHeader& Header, bool Restore);
    static void WritePacketHeader(TDataStreamBase& Stream, int32_t ID, TDataPacketType PacketType,
                                  std::string_view Name, int32_t Version);

    int32_t ID = 0;       // from the last parsed header
    std::string ErrorMsg; // responses and notifications only
    int64_t Error = 0;
    int32_t Version = 0; // written into every header this object sends
};

} // namespace tessaline
