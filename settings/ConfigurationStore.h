// The configuration store behind "Settings.xml": one XML document whose root is
// "Configuration", loaded once at start and written once at the end. Values
// live under keys, paths of names separated by "\": every name but the last is
// an element nested in the previous one, the last holds the value as text. A
// first name equal to the root's name is skipped; every name is made a valid
// element name (SanitizeElementName); among children of the same name the
// first is used; writing replaces its text or appends the element.
//
// Sound behaviour beyond the file format:
// - markup characters in values are escaped and unescaped as XML requires, so
//   texts such as a log folder named "a<b&c" survive a save and a load;
// - Write replaces the file atomically (temporary file renamed over it), so a
//   crash or a full disk never leaves a truncated or empty file, and creates it
//   readable and writable by its owner only (it holds user names and passwords,
//   merely XOR-encoded);
// - a file that does not parse raises its parse error from Load and leaves an
//   empty document; the caller decides how to report it. The unreadable file is
//   not lost: the next Write first moves it aside to FileName + ".bad".
//
// Used on the user-interface thread only.
#pragma once

#include "xml/XMLPugi.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessaline {

class TConfigurationStore {
public:
    static constexpr const char* RootName = "Configuration";
    // A settings file is a few kilobytes; anything above this is not ours and
    // is refused like a file that does not parse.
    static constexpr size_t MaxFileSize = size_t{16} << 20;

    TConfigurationStore();
    TConfigurationStore(const TConfigurationStore&) = delete;
    TConfigurationStore& operator=(const TConfigurationStore&) = delete;

    // The file; empty means nothing is loaded or written.
    std::string FileName;

    // Starts an empty document, then loads FileName when it is set and the file
    // exists. Raises Exception with the parse error for a file that does not
    // parse (the document stays empty).
    void Load();
    // Writes the document to FileName, creating its folder first. Raises
    // Exception when the file cannot be written; the main window ignores it.
    void Write();

    bool ValueExists(const std::string& Key);
    int32_t ReadInteger(const std::string& Key, int32_t Default);
    void WriteInteger(const std::string& Key, int32_t Value);
    bool ReadBoolean(const std::string& Key, bool Default);
    void WriteBoolean(const std::string& Key, bool Value);
    std::string ReadString(const std::string& Key, const std::string& Default);
    void WriteString(const std::string& Key, const std::string& Value);
    // Removes the value's element (and its content); nothing when it is missing.
    void DeleteValue(const std::string& Key);

    TPyxXMLPugi& Document() { return FDocument; }

private:
    std::string ElementPath(const std::string& Key);
    bool FindValue(const std::string& Key, std::string& Text);

    TPyxXMLPugi FDocument;
    bool FLoadFailed = false;
};

} // namespace tessaline
