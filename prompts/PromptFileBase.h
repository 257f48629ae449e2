// The files of the prompt table: a tracked file (existence, last-write time and
// size as seen at the last check), an audio file, and a prompt (an audio file
// plus the INI entry that gives its name and spoken text).
//
// Times are local date-times (days since 1899-12-30) to the millisecond, as the
// file system reports them. Update reads existence, time and size with one
// status call, so a file that vanishes during a check reads as missing rather
// than failing half-way; only regular files (or links to them) exist here.
// Not thread-safe: the prompt table lives on the user-interface thread.
#pragma once

#include "platform/DateTime.h"

#include <cstdint>
#include <string>

namespace tessaline {

class TPromptINIFile;

// What one status call tells of a file.
struct TPromptFileStatus {
    bool Exists = false;
    TDateTime TimeStamp = 0;
    int64_t Size = 0;
};
TPromptFileStatus ReadPromptFileStatus(const std::string& FileName);

// Reads file status as ReadPromptFileStatus does, holding the folder of the
// last file asked open: the prompts of an INI file sit in one folder, and a
// status call by name within it spares the kernel walking the whole path again
// for each of them. Names it cannot take apart that way (no folder, too long
// for one path, a folder that does not open) are read by their full path.
class TPromptFolderReader {
public:
    TPromptFolderReader() = default;
    ~TPromptFolderReader();
    TPromptFolderReader(const TPromptFolderReader&) = delete;
    TPromptFolderReader& operator=(const TPromptFolderReader&) = delete;

    TPromptFileStatus Read(const std::string& FileName);

private:
    std::string FFolder; // with its trailing "/"; empty before the first
    int FHandle = -1;    // FFolder opened for look-ups only, or -1
};

// True when two time stamps differ by at least one millisecond. A stored
// time stamp comes back from the cache file as decimal text with a few
// microseconds of rounding, so the test allows for that; a value that is not a
// number never compares equal.
bool TimeStampsDiffer(TDateTime A, TDateTime B);

class TPromptFileBase {
public:
    TPromptFileBase() = default;
    virtual ~TPromptFileBase() = default;
    TPromptFileBase(const TPromptFileBase&) = delete;
    TPromptFileBase& operator=(const TPromptFileBase&) = delete;

    bool Exists = false;
    std::string FileName;
    int64_t Size = 0;
    TDateTime TimeStamp = 0;

    // Stores the three values unchanged (a cache entry or a remote list).
    virtual void SetData(const std::string& AFileName, TDateTime ATimeStamp, int64_t ASize);
    // Checks the file on disk; true when its existence, time (by a millisecond
    // or more) or size changed. A missing file keeps its name, time and size.
    virtual bool Update(const std::string& AFileName);
    bool Refresh() { return Update(FileName); }
    // What Update does once the status of AFileName has been read.
    bool ApplyStatus(const std::string& AFileName, const TPromptFileStatus& Status);
};

class TPromptAudioFileBase : public TPromptFileBase {
public:
    // Carried unchanged from the cache file or the tool server; the audio
    // file's header is never read, so both are 0 otherwise.
    int32_t AudioLength = 0;
    int32_t AudioType = 0;

    virtual void SetAudioInfo(int32_t AAudioLength, int32_t AAudioType);

private:
    friend class TPromptScannerBase;
    // The file name under which the scanner's look-up last listed this file;
    // the look-up's keys are views of it, and a rescan tells by it whether the
    // name changed since.
    std::string FLookupKey;
};

// One prompt: the section Name of its INI file, with the value of key "Text".
// Its FileName is the INI file's folder, Name and ".wav" for a scanned prompt,
// and whatever the cache or the tool server said otherwise.
class TPromptFile : public TPromptAudioFileBase {
public:
    TPromptINIFile* INIFile = nullptr; // not owned
    std::string Name;
    std::string Text;
};

} // namespace tessaline
