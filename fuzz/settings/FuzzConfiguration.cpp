// Arbitrary bytes as Settings.xml: the configuration store loads the file, the
// catalogue and the three window storages restore from it, and the main
// window's save writes everything back. The written document must load again.
#include "platform/DataFolder.h"
#include "platform/Exception.h"
#include "settings/ConfigurationStore.h"
#include "settings/FormStorages.h"
#include "settings/SettingsCatalogue.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace tessaline;

namespace {

// A private folder per fuzzing process; it holds the file and the log folder.
const std::string& WorkFolder() {
    static const std::string Folder = [] {
        std::string Pattern = "/tmp/tsl-fuzz-config.XXXXXX";
        if (::mkdtemp(Pattern.data()) == nullptr)
            std::abort();
        return Pattern;
    }();
    return Folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // A new catalogue each run resets every setting to its default, so a run
    // never depends on the ones before it.
    TSettingsCatalogue Catalogue(WorkFolder());
    const std::string FileName = SettingsFileName(WorkFolder());
    {
        std::ofstream File(FileName, std::ios::binary | std::ios::trunc);
        File.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    }
    TConfigurationStore Store;
    Store.FileName = FileName;
    try {
        Store.Load();
    } catch (const Exception&) {
        // Reported by the caller; the store goes on with an empty document.
    }
    auto Main = CreateMainWindowStorage(Store);
    auto Ports = CreatePortListStorage(Store);
    auto Systems = CreateSystemListStorage(Store);
    Main->Screen = {1280, 1024, 96};
    Ports->Restore();
    Systems->Restore();
    Main->Restore();
    ReadGlobalSettings(*Main, Catalogue.Settings);
    for (const std::string& Name : Main->StoredValueNames())
        (void)Main->StoredValue(Name);

    WriteGlobalSettings(*Main, Catalogue.Settings);
    Main->Save();
    std::string Written;
    Store.Document().GetXML(false, Written);
    TPyxXMLPugi Again;
    Again.LoadFromString(Written); // raises (and so fails the run) if our output is unreadable
    return 0;
}
