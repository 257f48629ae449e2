// Arbitrary bytes as Settings.xml: the configuration store loads the file, the
// catalogue and the three window storages restore from it, and the main
// window's save writes everything back. The written document must load again
// and give back exactly what was saved.
#include "platform/DataFolder.h"
#include "platform/Exception.h"
#include "settings/ConfigurationStore.h"
#include "settings/FormStorages.h"
#include "settings/SettingsCatalogue.h"
#include "settings/UtlGlobalSettings.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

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

    // What was saved must come back: the settings, the stored values, the
    // stored properties and the placement.
    std::vector<std::string> Settings;
    for (int Index = 0; Index < Catalogue.Settings.Count(); ++Index)
        Settings.push_back(Catalogue.Settings.Items(Index)->Setting->Value());
    std::vector<std::string> Values;
    for (const std::string& Name : Main->StoredValueNames())
        Values.push_back(Main->StoredValue(Name));
    std::vector<std::string> Properties;
    for (const std::string& Name : Main->StoredPropertyNames())
        Properties.push_back(Name + "=" +
                             (Name.ends_with("_Checked")
                                  ? std::string(Main->PropertyBoolean(Name) ? "T" : "F")
                                  : std::to_string(Main->PropertyInteger(Name))));

    TConfigurationStore Reloaded;
    Reloaded.Document().LoadFromString(Written); // raises (failing the run) if unreadable
    TSettingsCatalogue Fresh(WorkFolder());
    auto Again = CreateMainWindowStorage(Reloaded);
    Again->Screen = Main->Screen;
    if (!Again->Restore() || !Again->PlacementRestored || !(Again->Placement == Main->Placement))
        std::abort();
    ReadGlobalSettings(*Again, Fresh.Settings);
    for (int Index = 0; Index < Fresh.Settings.Count(); ++Index)
        if (Fresh.Settings.Items(Index)->Setting->Value() != Settings[static_cast<size_t>(Index)])
            std::abort();
    size_t At = 0;
    for (const std::string& Name : Again->StoredValueNames())
        if (Again->StoredValue(Name) != Values[At++])
            std::abort();
    At = 0;
    for (const std::string& Name : Again->StoredPropertyNames())
        if (Properties[At++] != Name + "=" +
                                    (Name.ends_with("_Checked")
                                         ? std::string(Again->PropertyBoolean(Name) ? "T" : "F")
                                         : std::to_string(Again->PropertyInteger(Name))))
            std::abort();
    return 0;
}
