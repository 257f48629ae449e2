#include "prompts/PromptFileBase.h"

#include <chrono>
#include <cmath>
#include <sys/stat.h>

namespace tessaline {

TPromptFileStatus ReadPromptFileStatus(const std::string& FileName) {
    TPromptFileStatus Status;
    struct stat Info {};
    if (FileName.empty() || ::stat(FileName.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode))
        return Status;
    using namespace std::chrono;
    const system_clock::time_point Written =
        system_clock::time_point(duration_cast<system_clock::duration>(
            seconds(Info.st_mtim.tv_sec) + nanoseconds(Info.st_mtim.tv_nsec)));
    Status.Exists = true;
    Status.TimeStamp = SystemTimeToDateTime(Written);
    Status.Size = static_cast<int64_t>(Info.st_size);
    return Status;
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
    const TPromptFileStatus Status = ReadPromptFileStatus(AFileName);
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
