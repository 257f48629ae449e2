// The registry store of the local server: the keys and values the server and
// Tessaline share (version, folders, language, trace masks, the trace-feed
// registration), kept in one text file (RegistryFileFormat.h) that Tessaline
// and tolva-sim both read and write. Its default place is RegistryLocation.h.
//
// Thread contract: every operation may be called from any thread. Lock order:
// the store's file lock (TFileLock on FileName + ".lock") before FMutex; FMutex
// only guards the cached tree and is never held while waiting for the file.
//
// - Reading takes no file lock: writers replace the file by renaming a new one
//   over it, so a reader sees the old or the new file, never a part of one. The
//   file is read again when its device, inode, size or modification time
//   changed; the store keeps the file it read open, so its inode cannot be
//   reused by a later file and a change is never mistaken for none.
// - Writing takes the file lock (up to the lock time-out), reads the current
//   file, changes it and writes it atomically, all under the lock, so writes of
//   several processes never lose one another. A file that is absent is an empty
//   store and is created with its folder.
// - A missing key or value reads as absent (nothing); the defaults are the
//   caller's. A damaged or unreadable file raises ERegistryError naming the file
//   on every read and write, and is never overwritten: someone must look at it.
#pragma once

#include "platform/FileDescriptor.h"
#include "platform/RegistryTree.h"
#include "platform/RegistryValue.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tessaline {

// Whether writing a value may create its key. The server's counterpart
// creates keys; the monitors write only into keys the server made, and a
// missing key is then an error naming it.
enum class TKeyCreation { CreateMissing, OpenExisting };

class TRegistryStore {
public:
    static constexpr std::chrono::milliseconds DefaultLockTimeout{5000};

    explicit TRegistryStore(std::string FileName,
                            std::chrono::milliseconds LockTimeout = DefaultLockTimeout);
    TRegistryStore(const TRegistryStore&) = delete;
    TRegistryStore& operator=(const TRegistryStore&) = delete;

    const std::string& FileName() const { return FFileName; }

    std::optional<TRegistryValue> ReadValue(std::string_view Key, std::string_view Name);
    // Absent also when the value has another type.
    std::optional<std::string> ReadString(std::string_view Key, std::string_view Name);
    std::optional<uint32_t> ReadInteger(std::string_view Key, std::string_view Name);
    std::optional<std::string> ReadBytes(std::string_view Key, std::string_view Name);

    bool KeyExists(std::string_view Key);
    // Value names in the order they were first written; none for a missing key.
    std::vector<std::string> ValueNames(std::string_view Key);
    // Subkey names in ascending order of their lower-case names.
    std::vector<std::string> SubkeyNames(std::string_view Key);
    // A copy of the whole store as it is now.
    TRegistryTree Snapshot();

    // With OpenExisting, a missing key raises ERegistryError naming the key.
    void WriteValue(std::string_view Key, std::string_view Name, const TRegistryValue& Value,
                    TKeyCreation Creation = TKeyCreation::CreateMissing);
    // True when the value (key) existed; nothing is written otherwise.
    bool DeleteValue(std::string_view Key, std::string_view Name);
    bool DeleteKey(std::string_view Key);
    // Several changes in one write under one lock. Edit returns whether it
    // changed anything; when it returns false or raises, nothing is written.
    // It runs under the file lock, so it must not call this or another store
    // of the same file (that would wait for the lock until it times out).
    void Update(const std::function<bool(TRegistryTree&)>& Edit);

private:
    struct TFileIdentity {
        bool Exists = false;
        dev_t Device = 0;
        ino_t Inode = 0;
        off_t Size = 0;
        timespec Modified{};
        bool Same(const TFileIdentity& Other) const;
    };

    // Under FMutex: FTree as the file now says; raises when it cannot be read or
    // is damaged.
    const TRegistryTree& CurrentTree();
    // Reads the file at FFileName into the cache; under FMutex.
    void Load();

    const std::string FFileName;
    const std::chrono::milliseconds FLockTimeout;
    std::mutex FMutex;
    bool FLoaded = false;      // FIdentity describes the file FTree came from
    TFileIdentity FIdentity;   // of the file last read
    TFileDescriptor FOpenFile; // that file, kept open so its inode stays its own
    TRegistryTree FTree;       // its content; empty when it is damaged
    std::string FDamage;       // why it is damaged, or empty
};

} // namespace tessaline
