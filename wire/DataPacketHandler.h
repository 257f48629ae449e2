// The registry that maps packet names to packet classes, so that the right
// object can be created for an incoming packet. Names are matched without regard
// to case (the name check while parsing is exact). Filled before the link
// delivers packets and only read afterwards; it has no lock of its own.
#pragma once

#include "platform/AsciiText.h"
#include "wire/DataPacketBase.h"

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessaline {

// Makes a new object of one packet class.
using TDataPacketFactory = std::function<std::unique_ptr<TDataPacketBase>()>;

// One registered packet class: its factory and the name it answers to.
struct THandlerItem {
    TDataPacketFactory PacketClass;
    std::string Name;
};

class TDataPacketHandler {
public:
    // Starts with "GenericError" registered.
    TDataPacketHandler();
    TDataPacketHandler(const TDataPacketHandler&) = delete;
    TDataPacketHandler& operator=(const TDataPacketHandler&) = delete;
    virtual ~TDataPacketHandler() = default;

    // Registers the packet class T under T::ClassPacketName().
    template <std::derived_from<TDataPacketBase> T> void Register() {
        Register(std::string(T::ClassPacketName()), [] { return std::make_unique<T>(); });
    }
    // Registers a factory under Name; a name registered already (in any case) raises.
    virtual void Register(const std::string& Name, TDataPacketFactory PacketClass);
    // Forgets every class, "GenericError" included.
    virtual void Clear();
    // Reads the header of Stream (its position is unchanged afterwards) and creates an
    // object of the class registered for the header's name; the caller owns it. An
    // unknown name raises when RaiseIfUnknown is set and gives nothing otherwise.
    virtual std::unique_ptr<TDataPacketBase> CreatePacket(TDataStreamCustom& Stream,
                                                          bool RaiseIfUnknown);

    const THandlerItem* FindItem(std::string_view Name) const;
    size_t Count() const { return FItems.size(); }

private:
    std::unordered_map<std::string, THandlerItem, TSameTextHash, TSameTextEqual> FItems;
};

} // namespace tessaline
