// The few texts Qt itself puts on the program's windows (the standard buttons
// of message boxes and dialogs: "OK", "&Yes", "&No", "Cancel", "Close"),
// answered through the program's one translation hook, so a message box shows
// its buttons in the chosen language too. Installed once on the application
// object; Qt asks it whenever it makes such a button. User-interface thread.
#pragma once

#include <QTranslator>

namespace tessaline {

class TQtTextsTranslator final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* Context, const char* SourceText, const char* Disambiguation,
                      int Count) const override;
};

} // namespace tessaline
