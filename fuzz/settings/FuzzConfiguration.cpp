// Arbitrary bytes as Settings.xml: the configuration store loads them, the
// catalogue and the three window storages restore from it, and the main
// window's save writes everything back. The written document must load again
// and give back exactly what was saved.
//
// The store's document loads from and writes to memory through the same loader
// and writer as the file (Load reads the file into LoadFromStream, Write saves
// GetXML's text), so no file is written per input. The catalogue still needs a
// data folder for its log folder: one folder, made once and removed at exit.
#include "platform/Exception.h"
#include "settings/ConfigurationStore.h"
#include "settings/FormStorages.h"
#include "settings/SettingsCatalogue.h"
#include "settings/UtlGlobalSettings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

using namespace tessaline;

namespace {

// The data folder of this fuzzing process, removed when the process exits.
class TWorkFolder {
public:
    TWorkFolder() {
        std::string Pattern =
            (std::filesystem::temp_directory_path() / "tsl-fuzz-config.XXXXXX").string();
        if (::mkdtemp(Pattern.data()) == nullptr)
            std::abort();
        FPath = Pattern;
    }
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    ~TWorkFolder() {
        std::error_code Error;
        std::filesystem::remove_all(FPath, Error);
    }

    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

const std::string& WorkFolder() {
    static const TWorkFolder Folder;
    return Folder.Path();
}

[[noreturn]] void Fail(const std::string& What) {
    std::fprintf(stderr, "fuzz_configuration: %s\n", What.c_str());
    std::abort();
}

std::vector<std::string> SettingValues(TSettingsCatalogue& Catalogue) {
    std::vector<std::string> Values;
    for (int Index = 0; Index < Catalogue.Settings.Count(); ++Index)
        Values.push_back(Catalogue.Settings.Items(Index)->Setting->Value());
    return Values;
}

std::vector<std::string> StoredValues(const TWindowStorage& Storage) {
    std::vector<std::string> Values;
    for (const std::string& Name : Storage.StoredValueNames())
        Values.push_back(Name + "=" + Storage.StoredValue(Name));
    return Values;
}

std::vector<std::string> StoredProperties(const TWindowStorage& Storage) {
    std::vector<std::string> Properties;
    for (const std::string& Name : Storage.StoredPropertyNames())
        Properties.push_back(Name + "=" +
                             (Name.ends_with("_Checked")
                                  ? std::string(Storage.PropertyBoolean(Name) ? "T" : "F")
                                  : std::to_string(Storage.PropertyInteger(Name))));
    return Properties;
}

// Fails naming the first entry where the saved and the reloaded lists differ.
void ExpectSame(const char* What, const std::vector<std::string>& Saved,
                const std::vector<std::string>& Reloaded) {
    if (Reloaded.size() != Saved.size())
        Fail(std::string(What) + ": " + std::to_string(Reloaded.size()) + " reloaded instead of " +
             std::to_string(Saved.size()) + " saved");
    for (size_t Index = 0; Index < Saved.size(); ++Index)
        if (Reloaded[Index] != Saved[Index])
            Fail(std::string(What) + " " + std::to_string(Index) + ": saved [" + Saved[Index] +
                 "], reloaded [" + Reloaded[Index] + "]");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // A new catalogue each run resets every setting to its default, so a run
    // never depends on the ones before it.
    TSettingsCatalogue Catalogue(WorkFolder());
    TConfigurationStore Store;
    try {
        std::istringstream File(std::string(reinterpret_cast<const char*>(Data), Size));
        Store.Document().LoadFromStream(File);
    } catch (const Exception&) {
        // Reported by the caller; the store goes on with the empty document it
        // had before the load.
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
    const std::vector<std::string> Settings = SettingValues(Catalogue);
    const std::vector<std::string> Values = StoredValues(*Main);
    const std::vector<std::string> Properties = StoredProperties(*Main);

    TConfigurationStore Reloaded;
    try {
        Reloaded.Document().LoadFromString(Written);
    } catch (const Exception& Error) {
        Fail(std::string("the saved settings do not load: ") + Error.what());
    }
    TSettingsCatalogue Fresh(WorkFolder());
    auto Again = CreateMainWindowStorage(Reloaded);
    Again->Screen = Main->Screen;
    if (!Again->Restore())
        Fail("the saved main window storage is not restored");
    if (!Again->PlacementRestored || !(Again->Placement == Main->Placement))
        Fail("the saved placement does not come back");
    ReadGlobalSettings(*Again, Fresh.Settings);
    ExpectSame("setting", Settings, SettingValues(Fresh));
    ExpectSame("stored value", Values, StoredValues(*Again));
    ExpectSame("stored property", Properties, StoredProperties(*Again));
    return 0;
}
