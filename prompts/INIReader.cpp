/*
 * Reads prompt INI text into an ordered list of sections, each holding its keys in first-seen
 * order. LoadFromFile reads a bounded regular file into one string and hands it to Parse, which
 * replaces all sections. ReadString and ValueOf then search the sections and keys in order,
 * comparing names without regard to ASCII case and returning the first match.
 */
#include "prompts/INIReader.h"

#include "platform/AsciiText.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace tessaline {

namespace {

// Lines hold no CR or LF, so the blanks trimmed are space, tab, VT and FF.
std::string_view Trim(std::string_view Text) {
    return TrimBlanks(Text, TBlankSet::CSpace);
}

// Closes the descriptor on every path out of LoadFromFile.
class TFileDescriptor {
public:
    // Takes ownership of Handle; a negative handle is never closed.
    explicit TFileDescriptor(int Handle) : FHandle(Handle) {}
    ~TFileDescriptor() {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return FHandle; }

private:
    int FHandle;
};

[[noreturn]] void RaiseFileError(const std::string& FileName, int Error) {
    throw Exception(Format("Cannot read INI file %s: %s", FileName, std::strerror(Error)));
}

} // namespace

void TINIReader::Parse(std::string_view Text) {
    FSections.clear();
    // The UTF-8 byte-order mark is dropped only at the very start of the text.
    if (Text.substr(0, 3) == "\xEF\xBB\xBF")
        Text.remove_prefix(3);
    std::unordered_map<std::string, size_t> SectionIndex;
    // The lower-cased keys of each section, so that a file of many keys costs
    // one hash look-up per line.
    std::vector<std::unordered_set<std::string>> KeySets;
    // Current indexes both FSections and KeySets, which grow together; it is read only while
    // InSection holds.
    size_t Current = 0;
    bool InSection = false;
    while (!Text.empty()) {
        const size_t End = Text.find_first_of("\r\n");
        std::string_view Line = Trim(Text.substr(0, End));
        if (End == std::string_view::npos) {
            Text = {};
        } else {
            // A CR followed by LF ends one line, and a lone CR or LF also ends one. So "a\rb"
            // gives two lines, and "a\n\rb" gives an empty line between them, which is skipped.
            const bool CrLf = Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n';
            Text.remove_prefix(End + (CrLf ? 2 : 1));
        }
        // This test runs after trimming, so an indented ";" or "#" line is a comment as well.
        if (Line.empty() || Line.front() == ';' || Line.front() == '#')
            continue;
        if (Line.front() == '[') {
            Line.remove_prefix(1);
            const std::string_view Name = Trim(Line.substr(0, Line.find(']')));
            // The keys of a section without a name belong to no prompt.
            InSection = !Name.empty();
            if (!InSection)
                continue;
            // A name already seen in any case maps to its first index and adds no section, so
            // "[Menu]" followed by "[MENU]" fill one section named Menu.
            const auto [Found, Added] =
                SectionIndex.emplace(AsciiLowerText(Name), FSections.size());
            if (Added) {
                FSections.push_back(TSection{std::string(Name), {}});
                KeySets.emplace_back();
            }
            Current = Found->second;
            continue;
        }
        const size_t Equals = Line.find('=');
        if (!InSection || Equals == std::string_view::npos)
            continue;
        const std::string_view Key = Trim(Line.substr(0, Equals));
        // The set refuses a key already in the section in any case, so the first value is the one
        // kept.
        if (KeySets[Current].insert(AsciiLowerText(Key)).second)
            FSections[Current].Keys.push_back(
                TKey{std::string(Key), std::string(Trim(Line.substr(Equals + 1)))});
    }
}

void TINIReader::LoadFromFile(const std::string& FileName) {
    // Non-blocking, and only regular files: a pipe or device that takes the
    // place of an INI file must not stall the scan.
    const TFileDescriptor File(::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (File.Get() < 0)
        RaiseFileError(FileName, errno);
    struct stat Status {};
    if (::fstat(File.Get(), &Status) != 0)
        RaiseFileError(FileName, errno);
    if (!S_ISREG(Status.st_mode))
        throw Exception(Format("Cannot read INI file %s: not a regular file", FileName));
    // A negative size is refused here, so the cast below cannot wrap.
    if (Status.st_size < 0 || static_cast<uint64_t>(Status.st_size) > MaxFileSize)
        throw Exception(Format("INI file %s is larger than %zu bytes", FileName, MaxFileSize));
    std::string Text(static_cast<size_t>(Status.st_size), '\0');
    size_t Filled = 0;
    for (;;) {
        if (Filled == Text.size()) {
            // The file may have grown since fstat; read on, within the limit.
            if (Text.size() >= MaxFileSize + 1)
                break;
            // Growing the buffer to at most MaxFileSize + 1 bytes lets one byte past the limit
            // reveal an oversized file. For example, a 10-byte file fills 10 bytes, grows to 4106,
            // reads 0 and is cut back to 10.
            Text.resize(std::min(MaxFileSize + 1, Text.size() + 4096));
        }
        const ssize_t Count = ::read(File.Get(), Text.data() + Filled, Text.size() - Filled);
        if (Count < 0) {
            if (errno == EINTR)
                continue;
            RaiseFileError(FileName, errno);
        }
        if (Count == 0)
            break;
        Filled += static_cast<size_t>(Count);
    }
    if (Filled > MaxFileSize)
        throw Exception(Format("INI file %s is larger than %zu bytes", FileName, MaxFileSize));
    Text.resize(Filled);
    // Parse runs only after the whole file has been read, so a failure leaves the earlier sections
    // in place.
    Parse(Text);
}

std::string TINIReader::ReadString(std::string_view Section, std::string_view Key,
                                   std::string_view Default) const {
    // This is a linear search: the first section whose name matches decides the result, even when
    // its key is absent.
    for (const TSection& Each : FSections)
        if (SameText(Each.Name, Section))
            return ValueOf(Each, Key, Default);
    return std::string(Default);
}

std::string TINIReader::ValueOf(const TSection& Section, std::string_view Key,
                                std::string_view Default) {
    for (const TKey& Each : Section.Keys)
        if (SameText(Each.Name, Key))
            return Each.Value;
    return std::string(Default);
}

} // namespace tessaline
