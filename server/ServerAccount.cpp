#include "server/ServerAccount.h"

#include "platform/RegistryStore.h"

#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline {

namespace {

// Per store file, the last account other than this process's own seen
// owning it; a leaf lock, held only to read or set an entry. One entry per
// store file the process uses.
std::mutex OthersLock;
std::map<std::string, uid_t>& OtherOwners() {
    static std::map<std::string, uid_t> Owners;
    return Owners;
}

// The file's owner now, remembered when it is not this process's account.
std::optional<uid_t> LookAtOwner(const std::string& FileName) {
    struct stat Status {};
    if (::stat(FileName.c_str(), &Status) != 0)
        return std::nullopt;
    if (Status.st_uid != ::geteuid()) {
        std::lock_guard Guard(OthersLock);
        OtherOwners()[FileName] = Status.st_uid;
    }
    return Status.st_uid;
}

} // namespace

void ObserveRegistryStoreOwner(const TRegistryStore& Store) {
    LookAtOwner(Store.FileName());
}

TServerUserSource RegistryStoreOwnerSource(TRegistryStore& Store) {
    return [FileName = Store.FileName()]() -> std::optional<uid_t> {
        const auto Owner = LookAtOwner(FileName);
        {
            std::lock_guard Guard(OthersLock);
            if (const auto Found = OtherOwners().find(FileName); Found != OtherOwners().end())
                return Found->second;
        }
        return Owner;
    };
}

} // namespace tessaline
