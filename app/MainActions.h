// The main window's commands as actions: captions, hints (short hint before
// "|" as tool tip, long hint after it in the status bar), short-cuts, icon
// indices and check marks; the rules that enable them are in
// appcore/MainActionRules.h. Menus and toolbar buttons only point to these
// actions. The table is data so that a test can hold it against the system's
// own texts. Used on the user-interface thread only.
#pragma once

#include "appcore/MainActionRules.h"

#include <QObject>

#include <array>
#include <cstddef>
#include <string>

class QAction;

namespace tessaline {

enum class TCheckMark : uint8_t { None, Unchecked, Checked };

struct TMainActionRow {
    TMainAction Action;
    const char* Name;     // the action's object name, as the configuration file knows it
    const char* Caption;  // "&" marks the accelerator
    const char* Hint;     // "short|long", or one text for both
    const char* ShortCut; // portable key text, empty for none
    int IconIndex;        // -1 for none
    bool IconInMenu;      // false: the icon shows on the toolbar button only
    TCheckMark Mark;      // and the initial state
};

const std::array<TMainActionRow, MainActionCount>& MainActionTable();

// The text before the first "|" (all of it without a bar) and the text after
// it (all of it without a bar).
const char* ShortHintEnd(const char* Hint);
std::string ShortHint(const char* Hint);
std::string LongHint(const char* Hint);

// The toolbar button "&Real Time Display": not an action of the table, it re-applies
// the message kinds without toggling anything.
struct TToolButtonRow {
    const char* Caption;
    const char* Hint;
    int IconIndex;
};
const TToolButtonRow& RealTimeDisplayButton();

// The actions themselves, children of Owner.
class TMainActions : public QObject {
public:
    explicit TMainActions(QObject* Owner);

    QAction* Action(TMainAction Which) const { return FActions[size_t(Which)]; }
    QAction* RealTimeDisplay() const { return FRealTimeDisplay; }
    bool Checked(TMainAction Which) const;
    void SetChecked(TMainAction Which, bool Checked);

    // Captions and hints through the translation door again.
    void Retranslate();
    // Applies every enabling rule and the check marks the shell decides.
    void Update(const TMainActionState& State);

private:
    std::array<QAction*, MainActionCount> FActions{};
    QAction* FRealTimeDisplay = nullptr;
};

} // namespace tessaline
