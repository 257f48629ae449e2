// A data stream that owns its in-memory byte stream; the stream cannot be replaced.
#pragma once

#include "wire/DataStreamCustom.h"

namespace tessaline {

class TDataStreamMemory final : public TDataStreamCustom {
public:
    TDataStreamMemory() { AttachOwnStream(&FMemory); }

    bool CheckStream(bool) override { return true; }
    TByteStream* GetStream() override { return &FMemory; }
    // The owned stream stays; attaching another is ignored.
    void SetStream(TByteStream*) override {}

    TMemoryStream& Memory() { return FMemory; }
    const TMemoryStream& Memory() const { return FMemory; }

private:
    TMemoryStream FMemory;
};

} // namespace tessaline
