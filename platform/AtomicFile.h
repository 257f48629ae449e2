// Replacing a file so that readers and crashes only ever see the old or the new
// contents: the data goes to a temporary file beside the target, is flushed to
// disk, and is renamed over the target. A full disk or a crash part-way leaves
// the old file untouched.
#pragma once

#include <string>
#include <sys/types.h>

namespace tessaline {

// Writes Data to FileName atomically with the permission bits Mode (applied to
// the new file whatever the umask, so 0600 keeps a file private to its owner).
// A file that is replaced gets the narrower of its own bits and Mode (the bits
// both allow): a replacement never opens a file the user had closed, and a
// file written 0600 is never left readable by others because an older one was.
// The folder must exist. Raises Exception naming the file and the system error.
void WriteFileAtomically(const std::string& FileName, const std::string& Data, mode_t Mode);

} // namespace tessaline
