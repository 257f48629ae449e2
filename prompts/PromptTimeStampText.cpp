#include "prompts/PromptTimeStampText.h"

#include "platform/NumberText.h"

namespace tessaline {

std::string PromptTimeStampText(TDateTime Value) {
    return NumberToText(Value);
}

bool PromptTimeStampValue(const std::string& Text, TDateTime& Value) {
    // The cache never holds a sign but "-": anything else is not its text.
    return !Text.starts_with('+') && TextToNumber(Text, Value);
}

} // namespace tessaline
