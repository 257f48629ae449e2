/*
 * Replaces a file's contents so readers see the old or the new bytes, never a mix: data goes to a
 * sibling temporary file, is synced, is renamed over the target, and then the folder is synced.
 * TTemporaryFile deletes the temporary on any throw before the rename.
 */
#include "platform/AtomicFile.h"

#include "platform/Exception.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaline {

namespace {

[[noreturn]] void RaiseFileError(const std::string& FileName, int Error) {
    throw Exception(Format("Cannot write %s: %s", FileName, std::string(std::strerror(Error))));
}

// Removes the temporary file unless it was renamed into place.
class TTemporaryFile {
public:
    explicit TTemporaryFile(std::string Path) : PathName(std::move(Path)) {}
    ~TTemporaryFile() {
        if (Descriptor >= 0)
            ::close(Descriptor);
        if (!Kept)
            ::unlink(PathName.c_str());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    std::string PathName;
    int Descriptor = -1;
    bool Kept = false;
};

// write may take fewer bytes than asked, so this loops until all are written and retries on EINTR.
void WriteAll(int Descriptor, const std::string& Data, const std::string& FileName) {
    size_t Done = 0;
    while (Done < Data.size()) {
        const ssize_t Count = ::write(Descriptor, Data.data() + Done, Data.size() - Done);
        if (Count < 0) {
            if (errno == EINTR)
                continue;
            RaiseFileError(FileName, errno);
        }
        Done += static_cast<size_t>(Count);
    }
}

// Flushing the folder makes the rename itself durable; a name without a slash lives in '.', and
// '/x' lives in '/'.
void SyncFolderOf(const std::string& FileName) {
    const size_t Slash = FileName.rfind('/');
    const std::string Folder =
        Slash == std::string::npos ? "." : (Slash == 0 ? "/" : FileName.substr(0, Slash));
    const int Descriptor = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Descriptor >= 0) {
        ::fsync(Descriptor); // best effort: the rename is already visible
        ::close(Descriptor);
    }
}

} // namespace

void WriteFileAtomically(const std::string& FileName, const std::string& Data, mode_t Mode) {
    // The temporary sits beside the target so the later rename stays on one file system.
    std::string Pattern = FileName + ".XXXXXX";
    std::vector<char> Name(Pattern.begin(), Pattern.end());
    Name.push_back('\0');
    const int Descriptor = ::mkostemp(Name.data(), O_CLOEXEC);
    if (Descriptor < 0)
        RaiseFileError(FileName, errno);
    TTemporaryFile Temporary(Name.data());
    Temporary.Descriptor = Descriptor;
    // An existing file's mode narrows the requested one, so a replacement never gains bits the old
    // file lacked: Mode 0666 with an old 0640 gives 0640.
    if (struct stat Old{}; ::stat(FileName.c_str(), &Old) == 0)
        Mode &= Old.st_mode;
    if (::fchmod(Descriptor, Mode & 07777) != 0)
        RaiseFileError(FileName, errno);
    WriteAll(Descriptor, Data, FileName);
    if (::fsync(Descriptor) != 0)
        RaiseFileError(FileName, errno);
    const int Closed = ::close(Descriptor);
    // Cleared before the result is checked, so the destructor never closes it a second time.
    Temporary.Descriptor = -1;
    if (Closed != 0)
        RaiseFileError(FileName, errno);
    if (::rename(Temporary.PathName.c_str(), FileName.c_str()) != 0)
        RaiseFileError(FileName, errno);
    Temporary.Kept = true;
    SyncFolderOf(FileName);
}

} // namespace tessaline
