/*
 * Reads and writes the header and error fields that start every packet, and raises packet errors.
 * Serialize reads the header without restoring the position, checks the name against PacketName,
 * then reads the error fields for any kind but a request. Writing keeps that order, so a derived
 * class's own fields always follow them.
 */
#include "wire/DataPacketBase.h"

namespace tessaline {

namespace {
// The bookmark that marks where the header starts, so that a restoring read can go back there.
constexpr std::string_view HeaderBookmark = "COMMUNICATIONS_HEADER_READ";
}

void TDataPacketBase::Handle(TDataPacketData&) {}

void TDataPacketBase::RaiseError(const std::string& Msg, int64_t Code) {
    // The fields are set before the throw, so a caller that catches the exception can still read
    // them from the packet.
    Error = Code;
    ErrorMsg = Msg;
    throw EPacketException(Format("Error [%lld][%s] occurred during packet handling of [%s]",
                                  static_cast<long long>(Code), Msg, std::string(PacketName())));
}

void TDataPacketBase::ReadPacketHeader(TDataStreamBase& Stream, TDataPacketHeader& Header,
                                       bool Restore) {
    Stream.SetBookmark(HeaderBookmark);
    try {
        Header.ID = Stream.ReadInteger("ID");
        Stream.ReadStringInto("Name", Header.Name);
        Header.PacketType = PacketTypeFromStored(Stream.ReadSmallInt("Type"));
        Header.Version = Stream.ReadInteger("Version");
    } catch (...) {
        // The position is put back before the exception is raised again, so a caller that catches
        // it can parse from the header once more.
        if (Restore)
            Stream.GotoBookmark(HeaderBookmark);
        throw;
    }
    if (Restore)
        Stream.GotoBookmark(HeaderBookmark);
}

void TDataPacketBase::WritePacketHeader(TDataStreamBase& Stream, int32_t ID,
                                        TDataPacketType PacketType, std::string_view Name,
                                        int32_t Version) {
    Stream.WriteInteger("ID", ID);
    Stream.WriteString("Name", Name);
    Stream.WriteSmallInt("Type", PacketTypeToStored(PacketType));
    Stream.WriteInteger("Version", Version);
}

void TDataPacketBase::Serialize(bool Reading, TDataPacketData& Data) {
    TDataStreamCustom& Stream = Data.Stream();
    if (Reading) {
        // Kept per thread, so that the name read on every packet needs no allocation.
        thread_local TDataPacketHeader Header;
        ReadPacketHeader(Stream, Header, false);
        ID = Header.ID;
        Version = Header.Version;
        Data.PacketType = Header.PacketType;
        Data.ID = ID;
        // The name match here is exact, unlike the registry's case-blind lookup. When it raises,
        // ID, Version and PacketType have already been taken from the header.
        if (Header.Name != PacketName())
            throw EPacketException(Format(
                "Attempt to parse data packet with name [%s]; the packet reader is type [%s]",
                Header.Name, std::string(PacketName())));
        // Requests carry no error fields; responses and notifications do.
        if (!Data.IsRequest()) {
            Error = Stream.ReadInt64("Error");
            ErrorMsg = Stream.ReadString("ErrorMsg");
        }
    } else {
        WritePacketHeader(Stream, Data.ID, Data.PacketType, PacketName(), Version);
        if (!Data.IsRequest()) {
            Stream.WriteInt64("Error", Error);
            Stream.WriteString("ErrorMsg", ErrorMsg);
        }
    }
}

} // namespace tessaline
