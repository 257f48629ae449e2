// The packet a tool server answers with when it cannot answer a request: the
// header and the error fields, nothing of its own.
#pragma once

#include "wire/DataPacketBase.h"

namespace tessaline {

class TDataPacketGenericError : public TDataPacketBase {
public:
    static constexpr std::string_view ClassPacketName() { return "GenericError"; }
    std::string_view PacketName() const override { return ClassPacketName(); }
};

} // namespace tessaline
