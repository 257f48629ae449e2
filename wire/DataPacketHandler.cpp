/*
 * Maps packet names to factories and creates the matching packet object for an incoming stream by
 * peeking at its header.
 */
#include "wire/DataPacketHandler.h"

#include "wire/DataPacketGenericError.h"

namespace tessaline {

TDataPacketHandler::TDataPacketHandler() {
    Register<TDataPacketGenericError>();
}

// The lookup uses the case-blind hash and equality, so "Foo" and "foo" count as one name and the
// second registration raises.
void TDataPacketHandler::Register(const std::string& Name, TDataPacketFactory PacketClass) {
    if (FItems.find(std::string_view(Name)) != FItems.end())
        throw EPacketException(Format("Packet [%s] is already registered with this handler", Name));
    FItems.emplace(Name, THandlerItem{std::move(PacketClass), Name});
}

void TDataPacketHandler::Clear() {
    FItems.clear();
}

const THandlerItem* TDataPacketHandler::FindItem(std::string_view Name) const {
    const auto Found = FItems.find(Name);
    return Found == FItems.end() ? nullptr : &Found->second;
}

std::unique_ptr<TDataPacketBase> TDataPacketHandler::CreatePacket(TDataStreamCustom& Stream,
                                                                  bool RaiseIfUnknown) {
    // Kept per thread, so that the name read on every packet needs no allocation.
    thread_local TDataPacketHeader Header;
    // The header is read with Restore, so the returned packet's Serialize reads that same header
    // again from its start.
    TDataPacketBase::ReadPacketHeader(Stream, Header, true);
    if (const THandlerItem* Item = FindItem(Header.Name))
        return Item->PacketClass();
    if (RaiseIfUnknown)
        throw EPacketException(
            Format("Packet [%s] is not registered with this packet handler", Header.Name));
    // Reached only for an unknown name when RaiseIfUnknown is false.
    return nullptr;
}

} // namespace tessaline
