#include "prompts/PromptTimeStampText.h"

#include "xml/XMLValueText.h"

namespace tessaline {

std::string PromptTimeStampText(TDateTime Value) {
    return XMLValueText(Value);
}

bool PromptTimeStampValue(const std::string& Text, TDateTime& Value) {
    // The cache never holds a sign but "-": anything else is not its text.
    return !Text.starts_with('+') && XMLTextValue(Text, Value);
}

} // namespace tessaline
