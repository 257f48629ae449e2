// A small file system of its own for one test: a tmpfs of a given size
// mounted on a folder, so a disk can be filled to its last byte, or made
// read-only, without touching the machine's disks. Mounting needs root; where
// it is refused, Mounted() is false and WhyNot() says why, for the test to
// skip with. Unmounted (detached) when it goes.
#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace tessaline::test {

class TSmallFileSystem {
public:
    TSmallFileSystem(const std::string& Folder, size_t Bytes) : FFolder(Folder) {
        const std::string Options = "size=" + std::to_string(Bytes) + ",mode=0700";
        if (::mount("tmpfs", FFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, Options.c_str()) == 0)
            FMounted = true;
        else
            FWhyNot = std::string("cannot mount a small file system on ") + FFolder +
                      " (this needs root): " + std::strerror(errno);
    }
    ~TSmallFileSystem() {
        if (FMounted)
            ::umount2(FFolder.c_str(), MNT_DETACH);
    }
    TSmallFileSystem(const TSmallFileSystem&) = delete;
    TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

    bool Mounted() const { return FMounted; }
    const std::string& WhyNot() const { return FWhyNot; }

    // Writes a file named Name until the file system has no byte left; false
    // when it could not be made full.
    bool Fill(const std::string& Name) const {
        const int File = ::open((FFolder + "/" + Name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (File < 0)
            return false;
        bool Full = false;
        const std::vector<char> Block(64 * 1024, 'f');
        for (size_t Size = Block.size(); Size > 0 && !Full; Size /= 2)
            for (;;) {
                const ssize_t Written = ::write(File, Block.data(), Size);
                if (Written < 0 && errno == ENOSPC) {
                    Full = Size == 1;
                    break;
                }
                if (Written <= 0)
                    break;
            }
        ::close(File);
        return Full;
    }

    // From now on nothing on it can be written, not even by root.
    bool MakeReadOnly() const {
        return ::mount("tmpfs", FFolder.c_str(), "tmpfs",
                       MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

private:
    std::string FFolder;
    bool FMounted = false;
    std::string FWhyNot;
};

} // namespace tessaline::test
