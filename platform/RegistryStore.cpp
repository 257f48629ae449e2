/*
 * Caches one registry tree read from the store file and refreshes it whenever the file's identity
 * changes. Reads take FMutex and call CurrentTree, which stats the file and calls Load on any
 * change, then copy the answer out. Writes go through Update, which takes the file lock, copies
 * the current tree and lets the edit work on the copy. It then writes the result atomically and
 * reloads, so the cache matches the file just written.
 */
#include "platform/RegistryStore.h"

#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/FileLock.h"
#include "platform/RegistryError.h"
#include "platform/RegistryFileFormat.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace tessaline {

namespace {

// Used only when no store file exists yet; an existing file's permission bits are kept.
constexpr mode_t NewFileMode = 0644;

std::string SystemError(int Error) {
    return std::strerror(Error);
}

[[noreturn]] void RaiseReadError(const std::string& FileName, int Error) {
    throw ERegistryError(
        Format("Cannot read the registry store %s: %s", FileName, SystemError(Error)));
}

// Examples: "store" gives ".", "/store" gives "/", "/a/b/store" gives "/a/b".
std::string FolderOf(const std::string& FileName) {
    const size_t Slash = FileName.rfind('/');
    if (Slash == std::string::npos)
        return ".";
    return Slash == 0 ? "/" : FileName.substr(0, Slash);
}

std::string ReadAll(int Descriptor, size_t Expected, const std::string& FileName) {
    std::string Text;
    Text.reserve(Expected);
    char Buffer[65536];
    for (;;) {
        // Reads until end of file. Expected, taken from fstat, only sizes the reservation, so a
        // file whose size changes meanwhile is still read whole.
        const ssize_t Count = ::read(Descriptor, Buffer, sizeof Buffer);
        if (Count == 0)
            return Text;
        if (Count < 0) {
            if (errno == EINTR)
                continue;
            RaiseReadError(FileName, errno);
        }
        Text.append(Buffer, static_cast<size_t>(Count));
        // Stopping just past the limit keeps memory bounded while leaving the text long enough for
        // ParseRegistryText to reject.
        if (Text.size() > MaxRegistryFileSize)
            return Text; // the parser refuses it as damaged
    }
}

} // namespace

bool TRegistryStore::TFileIdentity::Same(const TFileIdentity& Other) const {
    // Two absent files count as the same, so a missing store is not reloaded on every read; an
    // absent file and a present one always differ.
    if (!Exists || !Other.Exists)
        return Exists == Other.Exists;
    return Device == Other.Device && Inode == Other.Inode && Size == Other.Size &&
           Modified.tv_sec == Other.Modified.tv_sec && Modified.tv_nsec == Other.Modified.tv_nsec;
}

TRegistryStore::TRegistryStore(std::string FileName, std::chrono::milliseconds LockTimeout)
    : FFileName(std::move(FileName)), FLockTimeout(LockTimeout) {}

void TRegistryStore::Load() {
    // The file may be replaced between stat and open; the identity recorded is
    // that of the file actually read, so a later change is still seen.
    TFileDescriptor File(::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC));
    TFileIdentity Identity;
    std::string Text;
    // A missing file leaves Text empty and Identity absent, and empty text parses to an empty
    // tree: an absent file is an empty store.
    if (!File.Valid()) {
        if (errno != ENOENT)
            RaiseReadError(FFileName, errno);
    } else {
        struct stat Status {};
        if (::fstat(File.Get(), &Status) != 0)
            RaiseReadError(FFileName, errno);
        Identity = {true, Status.st_dev, Status.st_ino, Status.st_size, Status.st_mtim};
        Text = ReadAll(File.Get(), static_cast<size_t>(Status.st_size), FFileName);
    }
    // The parse error is stored rather than raised, so the identity is still recorded and
    // CurrentTree raises the same message again on each call until the file changes.
    try {
        FTree = ParseRegistryText(Text, FFileName);
        FDamage.clear();
    } catch (const ERegistryError& Error) {
        FTree = TRegistryTree();
        FDamage = Error.Message();
    }
    FIdentity = Identity;
    FOpenFile = std::move(File);
    FLoaded = true;
}

const TRegistryTree& TRegistryStore::CurrentTree() {
    struct stat Status {};
    TFileIdentity Now;
    // stat goes by name, so a file renamed over the old one shows a new inode even when its size
    // and time match.
    if (::stat(FFileName.c_str(), &Status) == 0)
        Now = {true, Status.st_dev, Status.st_ino, Status.st_size, Status.st_mtim};
    else if (errno != ENOENT)
        RaiseReadError(FFileName, errno);
    if (!FLoaded || !FIdentity.Same(Now))
        Load();
    if (!FDamage.empty())
        throw ERegistryError(FDamage);
    return FTree;
}

std::optional<TRegistryValue> TRegistryStore::ReadValue(std::string_view Key,
                                                        std::string_view Name) {
    const std::lock_guard Guard(FMutex);
    if (const TRegistryValue* Value = CurrentTree().FindValue(Key, Name))
        return *Value;
    return std::nullopt;
}

std::optional<std::string> TRegistryStore::ReadString(std::string_view Key, std::string_view Name) {
    const std::lock_guard Guard(FMutex);
    const TRegistryValue* Value = CurrentTree().FindValue(Key, Name);
    if (Value == nullptr || Value->Type != TRegistryValueType::String)
        return std::nullopt;
    return Value->Data;
}

std::optional<uint32_t> TRegistryStore::ReadInteger(std::string_view Key, std::string_view Name) {
    const std::lock_guard Guard(FMutex);
    const TRegistryValue* Value = CurrentTree().FindValue(Key, Name);
    if (Value == nullptr || Value->Type != TRegistryValueType::Integer)
        return std::nullopt;
    return Value->Integer;
}

std::optional<std::string> TRegistryStore::ReadBytes(std::string_view Key, std::string_view Name) {
    const std::lock_guard Guard(FMutex);
    const TRegistryValue* Value = CurrentTree().FindValue(Key, Name);
    if (Value == nullptr || Value->Type != TRegistryValueType::Bytes)
        return std::nullopt;
    return Value->Data;
}

bool TRegistryStore::KeyExists(std::string_view Key) {
    const std::lock_guard Guard(FMutex);
    return CurrentTree().KeyExists(Key);
}

std::vector<std::string> TRegistryStore::ValueNames(std::string_view Key) {
    const std::lock_guard Guard(FMutex);
    return CurrentTree().ValueNames(Key);
}

std::vector<std::string> TRegistryStore::SubkeyNames(std::string_view Key) {
    const std::lock_guard Guard(FMutex);
    return CurrentTree().SubkeyNames(Key);
}

TRegistryTree TRegistryStore::Snapshot() {
    const std::lock_guard Guard(FMutex);
    return CurrentTree();
}

void TRegistryStore::Update(const std::function<bool(TRegistryTree&)>& Edit) {
    // Best effort: a folder that cannot be made shows as the lock file's error.
    ForceFolder(FolderOf(FFileName));
    // The lock is built inside the optional so a failure can be raised again as ERegistryError,
    // while a lock that succeeds stays held until Update returns, across the write and the reload.
    std::optional<TFileLock> Lock;
    try {
        Lock.emplace(FFileName + ".lock", FLockTimeout);
    } catch (const Exception& Error) {
        throw ERegistryError(
            Format("Cannot write the registry store %s: %s", FFileName, Error.Message()));
    }
    TRegistryTree Tree;
    {
        // FMutex is held only for the copy; Edit then runs without it, so reads in this process
        // continue meanwhile.
        const std::lock_guard Guard(FMutex);
        Tree = CurrentTree(); // a damaged file raises here and stays as it is
    }
    if (!Edit(Tree))
        return;
    // A file someone made private stays private.
    mode_t Mode = NewFileMode;
    if (struct stat Status{}; ::stat(FFileName.c_str(), &Status) == 0)
        Mode = Status.st_mode & 07777;
    try {
        WriteFileAtomically(FFileName, RegistryText(Tree), Mode);
    } catch (const Exception& Error) {
        throw ERegistryError(Error.Message());
    }
    // Still under the file lock, so the file is the one just written; the next
    // read finds it unchanged and keeps the tree.
    const std::lock_guard Guard(FMutex);
    Load();
}

void TRegistryStore::WriteValue(std::string_view Key, std::string_view Name,
                                const TRegistryValue& Value, TKeyCreation Creation) {
    Update([&](TRegistryTree& Tree) {
        // Raising inside Edit stops Update before anything is written.
        if (Creation == TKeyCreation::OpenExisting && !Tree.KeyExists(Key))
            throw ERegistryError(Format("Cannot open the registry key %s of %s for writing",
                                        std::string(Key), FFileName));
        Tree.SetValue(Key, Name, Value);
        return true;
    });
}

bool TRegistryStore::DeleteValue(std::string_view Key, std::string_view Name) {
    bool Deleted = false;
    // The assignment's result is Edit's return value, so a missing value writes nothing and
    // reports false.
    Update([&](TRegistryTree& Tree) { return Deleted = Tree.DeleteValue(Key, Name); });
    return Deleted;
}

bool TRegistryStore::DeleteKey(std::string_view Key) {
    bool Deleted = false;
    Update([&](TRegistryTree& Tree) { return Deleted = Tree.DeleteKey(Key); });
    return Deleted;
}

} // namespace tessaline
