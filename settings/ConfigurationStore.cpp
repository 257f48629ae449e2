/*
 * Keeps the settings in one XML document held by TPyxXMLPugi and maps backslash-separated keys
 * onto element paths in it. Every read, write and delete first turns the key into a path with
 * ElementPath, then finds or writes that path in the document. Load resets the document before
 * reading and records a parse failure in FLoadFailed. Write checks that flag so the unreadable
 * file is renamed aside before the document is saved over it. Before Load, reads see only the
 * empty root the constructor makes and return their defaults.
 */
#include "settings/ConfigurationStore.h"

#include "platform/DataFolder.h"
#include "platform/Exception.h"
#include "settings/ConfigValueText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tessaline {

// The empty root lets reads made before Load fall back to their defaults; 0600 is the owner-only
// read and write permission, and MaxLoadSize caps how much of a file is read.
TConfigurationStore::TConfigurationStore() {
    FDocument.New(RootName);
    FDocument.FileMode = 0600;
    FDocument.MaxLoadSize = MaxFileSize;
}

void TConfigurationStore::Load() {
    // Resetting first keeps a second Load from mixing in values of the earlier document; an empty
    // FileName or a missing file leaves the empty document and raises nothing.
    FDocument.New(RootName);
    FLoadFailed = false;
    std::error_code Error;
    // The error_code overload keeps a failing existence check from throwing; such a failure counts
    // as no file.
    if (FileName.empty() || !std::filesystem::exists(FileName, Error))
        return;
    try {
        FDocument.LoadFromFile(FileName);
    } catch (...) {
        // The document is emptied again so reads see only defaults, and the flag makes the next
        // Write move the file aside; the exception still reaches the caller.
        FLoadFailed = true;
        FDocument.New(RootName);
        throw;
    }
}

void TConfigurationStore::Write() {
    if (FileName.empty())
        return;
    const std::filesystem::path Path(FileName);
    // A bare file name has no parent path, so no folder is forced.
    if (Path.has_parent_path())
        ForcePrivateFolder(Path.parent_path().string());
    if (FLoadFailed) {
        // Keep the file that could not be read for the user instead of
        // silently replacing it with defaults; when it cannot be moved aside
        // it is not overwritten either.
        const std::string Aside = FileName + ".bad";
        if (std::rename(FileName.c_str(), Aside.c_str()) != 0) {
            // errno is copied at once, before strerror and the formatting can change it.
            const int Error = errno;
            if (Error != ENOENT) // nothing there to keep
                throw Exception(Format("The settings file %s could not be read and could not be "
                                       "kept aside as %s (%s); it was not overwritten",
                                       FileName, Aside, std::string(std::strerror(Error))));
        }
        // Cleared before saving, so if the save then fails, the next Write saves without trying
        // another rename.
        FLoadFailed = false;
    }
    FDocument.SaveToFile(FileName);
    FLoadFailed = false;
}

// Example, with root "Configuration": the key "Configuration\frmPortList\COL_PORT_SIZE" gives
// "frmPortList\COL_PORT_SIZE". A key that is just "Configuration" keeps its one step, because the
// skip needs more than one step. An empty step list gives "_".
std::string TConfigurationStore::ElementPath(const std::string& Key) {
    std::vector<std::string> Steps = SplitXMLPath(Key);
    std::string RootElementName;
    FDocument.GetRootName(RootElementName);
    std::string Path;
    for (size_t I = 0; I < Steps.size(); ++I) {
        const std::string Name = SanitizeElementName(Steps[I]);
        // The comparison uses the sanitized name, so a first step that sanitizes to the root's
        // name is dropped too.
        if (I == 0 && Steps.size() > 1 && Name == RootElementName)
            continue;
        if (!Path.empty())
            Path += '\\';
        Path += Name;
    }
    return Path.empty() ? SanitizeElementName("") : Path;
}

bool TConfigurationStore::FindValue(const std::string& Key, std::string& Text) {
    TPyxXMLElement Element;
    if (!FDocument.FindPath(TPyxXMLElement(), ElementPath(Key), Element))
        return false;
    // GetValue is given an empty default, so an element that is present reads as found, even when
    // its text is empty.
    Text = FDocument.GetValue(Element, std::string());
    return true;
}

bool TConfigurationStore::ValueExists(const std::string& Key) {
    std::string Text;
    return FindValue(Key, Text);
}

int32_t TConfigurationStore::ReadInteger(const std::string& Key, int32_t Default) {
    std::string Text;
    // A value that is present but not a decimal integer reads -1 by ConfigTextInteger, not
    // Default.
    return FindValue(Key, Text) ? ConfigTextInteger(Text) : Default;
}

void TConfigurationStore::WriteInteger(const std::string& Key, int32_t Value) {
    WriteString(Key, ConfigIntegerText(Value));
}

bool TConfigurationStore::ReadBoolean(const std::string& Key, bool Default) {
    std::string Text;
    return FindValue(Key, Text) ? ConfigTextBoolean(Text) : Default;
}

void TConfigurationStore::WriteBoolean(const std::string& Key, bool Value) {
    WriteString(Key, ConfigBooleanText(Value));
}

std::string TConfigurationStore::ReadString(const std::string& Key, const std::string& Default) {
    std::string Text;
    return FindValue(Key, Text) ? Text : Default;
}

void TConfigurationStore::WriteString(const std::string& Key, const std::string& Value) {
    // The store's rule: writing replaces the text of the first element of that name, or appends
    // the element.
    FDocument.WriteValue(TPyxXMLElement(), ElementPath(Key), Value);
}

void TConfigurationStore::DeleteValue(const std::string& Key) {
    TPyxXMLElement Element;
    if (!FDocument.FindPath(TPyxXMLElement(), ElementPath(Key), Element))
        return;
    // Only the first element matching the path is removed; later children of the same name stay.
    FDocument.RemoveElement(Element);
}

} // namespace tessaline
