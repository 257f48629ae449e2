// The local server's registry keys and value names that Tessaline reads and
// writes; they belong to the server product, so they are spelled exactly as
// the server spells them. Constants only; any thread.
#pragma once

namespace tessaline::TolvaLocalKeys {

inline constexpr const char* ProductKey = "SOFTWARE\\Quenmark";
inline constexpr const char* VersionNumber = "Version Number"; // 32-bit: Major << 16 | Minor
inline constexpr const char* BuildNumber = "Build Number";     // 32-bit: Release << 16 | Build
inline constexpr const char* SelectedDisplayLanguage = "SelectedDisplayLanguage";
inline constexpr const char* DefaultLanguage = "ENU";

inline constexpr const char* FoldersKey = "SOFTWARE\\Quenmark\\Orvelle\\1.0";
inline constexpr const char* RootPath = "Root Path";
inline constexpr const char* LocalizedDLLRootPath = "Localized DLL Root Path";

// One subkey per diagnostic trace, named by the trace.
inline constexpr const char* DiagnosticGridKey =
    "SOFTWARE\\Quenmark\\QmLogMgr\\1.0\\Diagnostic Grid";
inline constexpr const char* DefaultFlags = "DefaultFlags";
inline constexpr const char* Flags = "Flags";
// The name of a switch without a name value of its own.
inline constexpr const char* ReservedSwitchName = "Reserved";

// The log manager watches this value and re-reads the trace masks when it
// changes.
inline constexpr const char* BroadcastKey = "SOFTWARE\\Quenmark\\QmLogMgr\\1.0\\Broadcast";
inline constexpr const char* DiagnosticGridTimeSet = "Diagnostic Grid Time Set";

} // namespace tessaline::TolvaLocalKeys
