// The text of a time stamp in the prompt cache file: the general floating-point
// format (shortest form of at most 15 significant digits, no exponent for
// ordinary dates), always with "." as the decimal separator, so that a cache
// written under one locale is not found stale under another. Reading accepts
// "." and "," alike, so caches written with a comma by older versions still
// read; anything else that is not a finite number reads as not a number.
#pragma once

#include "platform/DateTime.h"

#include <string>

namespace tessaline {

std::string PromptTimeStampText(TDateTime Value);
// False when Text is not a finite number (the caller then uses 0).
bool PromptTimeStampValue(const std::string& Text, TDateTime& Value);

} // namespace tessaline
