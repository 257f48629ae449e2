// Names the calling thread for debuggers; Linux keeps at most 15 characters,
// so longer names are cut.
#pragma once

#include <string>

namespace tessaline {
void NameCurrentThread(const std::string& Name);
std::string CurrentThreadName();
} // namespace tessaline
