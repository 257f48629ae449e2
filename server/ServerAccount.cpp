#include "server/ServerAccount.h"

#include "platform/RegistryStore.h"

#include <sys/stat.h>

namespace tessaline {

TServerUserSource RegistryStoreOwnerSource(TRegistryStore& Store) {
    return [FileName = Store.FileName()]() -> std::optional<uid_t> {
        struct stat Status {};
        if (::stat(FileName.c_str(), &Status) != 0)
            return std::nullopt;
        return Status.st_uid;
    };
}

} // namespace tessaline
