// The texts the shell shows to the user, taken through a translation hook the
// user interface sets (gettext's catalogue once it is there); until then a
// text stands as written. Main thread only: the hook is set at start-up and
// read whenever a text is shown.
#pragma once

#include <functional>
#include <string>

namespace tessaline {

using TTextTranslator = std::function<std::string(const std::string& Text)>;

// An empty translator restores the identity.
void SetTextTranslator(TTextTranslator Translator);
// The translation of Text.
std::string TranslateText(const std::string& Text);
// The translation of a message with one "%s", then filled with Argument. The
// filling is done by hand, not by printf: a translated format is not checked
// when the program is compiled, and Argument (a system's name) may itself hold
// "%" signs.
std::string TranslateFill(const std::string& Text, const std::string& Argument);
// The same with two "%s", filled in order.
std::string TranslateFill(const std::string& Text, const std::string& First,
                          const std::string& Second);

} // namespace tessaline
