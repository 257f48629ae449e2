// Points XDG_DATA_HOME at a fresh temporary folder for one test, so that no
// test ever writes into the real user's home, and removes it afterwards.
#pragma once

#include <string>

namespace tessaline {

class TTempDataHome {
public:
    TTempDataHome();
    ~TTempDataHome();
    TTempDataHome(const TTempDataHome&) = delete;
    TTempDataHome& operator=(const TTempDataHome&) = delete;

    const std::string& Path() const { return FFolder; }

private:
    std::string FFolder;
    std::string FPrevious;
    bool FHadPrevious = false;
};

std::string ReadWholeFile(const std::string& FileName);
void WriteWholeFile(const std::string& FileName, const std::string& Text);

} // namespace tessaline
