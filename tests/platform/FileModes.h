// Permission checks for the tests of private files: the mode of a file or
// folder, and a umask set for one test and put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace tessaline::test {

// The permission bits of FileName (a failed test and 07777 when it is missing).
inline mode_t ModeOf(const std::string& FileName) {
    struct stat Status {};
    if (::stat(FileName.c_str(), &Status) != 0) {
        ADD_FAILURE() << FileName << " is missing";
        return 07777;
    }
    return Status.st_mode & 07777;
}

class TUmask {
public:
    explicit TUmask(mode_t Mask) : FSaved(::umask(Mask)) {}
    ~TUmask() { ::umask(FSaved); }
    TUmask(const TUmask&) = delete;
    TUmask& operator=(const TUmask&) = delete;

private:
    mode_t FSaved;
};

} // namespace tessaline::test
