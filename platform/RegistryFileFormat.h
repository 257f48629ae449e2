// The text of a registry store file: reading it into a TRegistryTree and
// writing a tree back. Pure functions; any thread.
//
// The file is 8-bit text, one entry per line (LF; a CR before the LF is
// ignored), readable and editable by hand:
//
//   # comment (also ";"), and blank lines, are skipped
//   [SOFTWARE\Quenmark\QmOvMgr\1.0]            a key: its path between [ and ]
//   ExternalMonitor=string:1                   name=type:value, in the key above
//   ReadExternalMonitorTrigger=integer:1       32-bit, unsigned decimal
//   Diagnostic Grid Time Set=bytes:0000000000c0e340   hexadecimal, 2 digits a byte
//
// - A key path is written as it is (control bytes cannot occur in one); empty
//   path components are dropped when read, and a path that is then empty is
//   damage. A key named twice gathers the values of both sections.
// - Names and strings carry the escapes of LineEscape.h; names also escape
//   "=", "[", "#" and ";", so the first "=" of a line ends the name and no name
//   can pass for a key or a comment. Nothing is trimmed.
// - An optional UTF-8 byte-order mark at the start is skipped.
// - Anything else is damage: a line that is no key, comment or value, a value
//   before the first key, an unknown type, a bad escape, number or hex text,
//   the same name twice in one key. Reading then raises ERegistryError naming
//   the file and the line, and the caller keeps the file as it is.
#pragma once

#include "platform/RegistryTree.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaline {

// Larger store files are refused as damaged: the server's keys take a few KB.
constexpr size_t MaxRegistryFileSize = 16 * 1024 * 1024;

// Raises ERegistryError naming FileName (used only in messages) when the text
// is damaged.
TRegistryTree ParseRegistryText(std::string_view Text, const std::string& FileName);

// The file text of Tree; reading it back gives the same keys and values.
std::string RegistryText(const TRegistryTree& Tree);

} // namespace tessaline
