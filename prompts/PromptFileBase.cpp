#include "prompts/PromptFileBase.h"

#include <climits>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline {

namespace {

// The local date-time of a last-write time, to the millisecond, as
// SystemTimeToDateTime gives it. Files of a prompt tree are mostly written in
// the same few seconds, so the calendar split of the last second is kept: the
// time zone look-up is most of the cost of checking a file that is on disk.
TDateTime LocalWriteTime(const struct timespec& Written) {
    struct TLastSecond {
        bool Valid = false;
        time_t Second = 0;
        std::tm Local{};
    };
    thread_local TLastSecond Last;
    if (!Last.Valid || Last.Second != Written.tv_sec) {
        Last.Second = Written.tv_sec;
        Last.Valid = localtime_r(&Last.Second, &Last.Local) != nullptr;
        if (!Last.Valid)
            return 0;
    }
    TDateTimeParts Parts;
    Parts.Year = Last.Local.tm_year + 1900;
    Parts.Month = Last.Local.tm_mon + 1;
    Parts.Day = Last.Local.tm_mday;
    Parts.Hour = Last.Local.tm_hour;
    Parts.Minute = Last.Local.tm_min;
    Parts.Second = Last.Local.tm_sec;
    Parts.Millisecond = static_cast<int>(Written.tv_nsec / 1000000);
    return EncodeDateTime(Parts);
}

// A name with a zero byte in it (a section name of a damaged INI file) would
// be cut short by the system call and name another file: it names none.
bool NamesNoFile(const std::string& FileName) {
    return FileName.empty() || FileName.find('\0') != std::string::npos;
}

TPromptFileStatus StatusOf(int Result, const struct stat& Info) {
    TPromptFileStatus Status;
    if (Result != 0 || !S_ISREG(Info.st_mode))
        return Status;
    Status.Exists = true;
    Status.TimeStamp = LocalWriteTime(Info.st_mtim);
    Status.Size = static_cast<int64_t>(Info.st_size);
    return Status;
}

} // namespace

TPromptFileStatus ReadPromptFileStatus(const std::string& FileName) {
    if (NamesNoFile(FileName))
        return {};
    struct stat Info {};
    return StatusOf(::stat(FileName.c_str(), &Info), Info);
}

TPromptFolderReader::~TPromptFolderReader() {
    if (FHandle >= 0)
        ::close(FHandle);
}

TPromptFileStatus TPromptFolderReader::Read(const std::string& FileName) {
    if (NamesNoFile(FileName))
        return {};
    const size_t Slash = FileName.rfind('/');
    // A whole path that long fails by name, whatever its folder would allow.
    if (Slash == std::string::npos || Slash + 1 == FileName.size() || FileName.size() >= PATH_MAX)
        return ReadPromptFileStatus(FileName);
    const std::string_view Folder(FileName.data(), Slash + 1);
    if (FFolder != Folder) {
        if (FHandle >= 0)
            ::close(FHandle);
        FFolder.assign(Folder);
        // O_PATH asks for no read permission on the folder: a name in it is
        // found under the same permissions as by its full path.
        FHandle = ::open(FFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (FHandle < 0)
        return ReadPromptFileStatus(FileName);
    struct stat Info {};
    return StatusOf(::fstatat(FHandle, FileName.c_str() + Slash + 1, &Info, 0), Info);
}

bool TimeStampsDiffer(TDateTime A, TDateTime B) {
    // Whole milliseconds from the file system differ by 1 ms or more; text
    // rounding stays far below 0.999 ms.
    return !(std::fabs(A - B) * MSecsPerDay < 0.999);
}

void TPromptFileBase::SetData(const std::string& AFileName, TDateTime ATimeStamp, int64_t ASize) {
    FileName = AFileName;
    TimeStamp = ATimeStamp;
    Size = ASize;
}

bool TPromptFileBase::Update(const std::string& AFileName) {
    return ApplyStatus(AFileName, ReadPromptFileStatus(AFileName));
}

bool TPromptFileBase::ApplyStatus(const std::string& AFileName, const TPromptFileStatus& Status) {
    bool Changed = false;
    if (Status.Exists != Exists) {
        Changed = true;
        Exists = Status.Exists;
    }
    if (Status.Exists) {
        FileName = AFileName;
        if (TimeStampsDiffer(Status.TimeStamp, TimeStamp))
            Changed = true;
        TimeStamp = Status.TimeStamp;
        if (Status.Size != Size)
            Changed = true;
        Size = Status.Size;
    }
    return Changed;
}

void TPromptAudioFileBase::SetAudioInfo(int32_t AAudioLength, int32_t AAudioType) {
    AudioLength = AAudioLength;
    AudioType = AAudioType;
}

} // namespace tessaline
