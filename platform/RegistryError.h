// The registry store's failures: a store file that cannot be read, is damaged,
// stays locked or cannot be written, and a key that cannot be opened for
// writing. Every message names the store file.
#pragma once

#include "platform/Exception.h"

namespace tessaline {

class ERegistryError : public Exception {
public:
    using Exception::Exception;
};

} // namespace tessaline
