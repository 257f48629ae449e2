// A socket's descriptor has the same one owner as any other descriptor: closed
// when replaced or destroyed, used by one thread at a time.
#pragma once

#include "platform/FileDescriptor.h"

namespace tessaline {

using TSocketHandle = TFileDescriptor;

} // namespace tessaline
