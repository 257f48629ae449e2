// A data stream that owns its in-memory byte stream; the stream cannot be replaced.
#pragma once

#include "wire/DataStreamCustom.h"

namespace tessaline {

class TDataStreamMemory final : public TDataStreamCustom {
public:
    TDataStreamMemory() { AttachOwnStream(&Memory_); }

    bool CheckStream(bool) override { return true; }
    TByteStream* GetStream() override { return &Memory_; }
    // The owned stream stays; attaching another is ignored.
    void SetStream(TByteStream*) override {}

    TMemoryStream& Memory() { return Memory_; }
    const TMemoryStream& Memory() const { return Memory_; }

private:
    TMemoryStream Memory_;
};

} // namespace tessaline
