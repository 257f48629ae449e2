/*
 * Holds the fixed table of main-window actions, indexed by TMainAction value (checked at compile
 * time), and the separate Real Time Display button row. TMainActions makes one QAction per row,
 * setting its name, shortcut, icon and check state. Retranslate then applies translated captions
 * and hints split at "|". Update later syncs enabled and checked states from the rules in
 * MainActionRules. The hint helpers are public so the same split can be used outside this file.
 */
#include "app/MainActions.h"

#include "app/ActionIcons.h"
#include "app/MainTranslate.h"
#include "platform/Translatable.h"

#include <QAction>
#include <QKeySequence>

#include <cstring>

namespace tessaline {

namespace {

using A = TMainAction;
// None leaves an action not checkable; Checked and Unchecked make it checkable and give its
// starting state.
constexpr auto None = TCheckMark::None;
constexpr auto On = TCheckMark::Checked;
constexpr auto Off = TCheckMark::Unchecked;

// The system's own texts, typos included ("the provide"); only the caption
// "Pause autoscroll" is written correctly.
constexpr std::array<TMainActionRow, MainActionCount> Table{{
    {A::PortsStart, "actPortsStart", Translatable("Start Selected"),
     Translatable("Start selected ports"), "", 0, true, None},
    {A::PortsStartAll, "actPortsStartAll", Translatable("Start All"),
     Translatable("Start all ports"), "", 1, true, None},
    {A::PortsStop, "actPortsStop", Translatable("Stop Selected"),
     Translatable("Stop selected ports"), "", 2, true, None},
    {A::PortsStopAll, "actPortsStopAll", Translatable("Stop All"), Translatable("Stop all ports"),
     "", 3, true, None},
    {A::PortClear, "actPortClear", Translatable("Clear Selected"),
     Translatable("Clear selected ports"), "", 7, true, None},
    {A::PortsClearAll, "actPortsClearAll", Translatable("Clear All"),
     Translatable("Clear all ports"), "", 8, true, None},
    {A::PortsPauseAutoScroll, "actPortsPauseAutoScroll", Translatable("Pause autoscroll"),
     Translatable("Pause auto scroll on all windows"), "", 4, false, Off},
    {A::PortsLog, "actPortsLog", Translatable("&Log all active"),
     Translatable("Toggle logging of all active ports to a log file"), "", 5, false, Off},
    {A::FileExit, "actFileExit", Translatable("E&xit"), Translatable("Exit the application"),
     "Alt+F4", -1, true, None},
    {A::SettingsApplication, "actSettingsApplication", Translatable("&Application"),
     Translatable("Application Toggle|Toggle the display of Application messages"), "", -1, true,
     On},
    {A::SettingsDisplay, "actSettingsDisplay", Translatable("&Display"),
     Translatable("Settings Toggle|Toggle the display of the Display messages"), "", -1, true, On},
    {A::SettingsConversation, "actSettingsConversation", Translatable("&Conversation"),
     Translatable("Conversations Toggle|Toggle the display of Conversation messages"), "", -1, true,
     On},
    {A::SettingsIncomingCallInfo, "actSettingsIncomingCallInfo",
     Translatable("Incoming Call Information"),
     Translatable(
         "Incoming Call Information|Showing incoming call information, such as caller ID, called, "
         "etc."),
     "", -1, true, On},
    {A::SettingTracesEnable, "actSettingTracesEnable", Translatable("Enable Traces"),
     Translatable(
         "Enable Traces|Enable the Tolva diagnostics that provide port monitor information"),
     "", -1, true, None},
    {A::SettingsTracesDisable, "actSettingsTracesDisable", Translatable("Disable Traces"),
     Translatable("Disable Traces|Disable the traces the provide port monitor information"), "", -1,
     true, None},
    {A::SettingsGlobal, "actSettingsGlobal", Translatable("Preferences..."),
     Translatable("Preferences|Display the current preferences and settings"), "", 22, true, None},
    {A::WindowCascade, "actWindowCascade", Translatable("&Cascade"), Translatable("Cascade"), "",
     16, true, None},
    {A::WindowTileHorizontal, "actWindowTileHorizontal", Translatable("Tile &Horizontally"),
     Translatable("Tile Horizontal"), "", 17, true, None},
    {A::WindowTileVertical, "actWindowTileVertical", Translatable("&Tile Vertically"),
     Translatable("Tile Vertical"), "", 18, true, None},
    {A::ViewSystemWindow, "actViewSystemWindow", Translatable("&System View"),
     Translatable("System Window|Show the system window"), "", -1, true, On},
    {A::ViewPortsBar, "actViewPortsBar", Translatable("&Port View"),
     Translatable("Toggle the display of the ports window"), "", -1, true, On},
    {A::ViewRealtimeUsage, "actViewRealtimeUsage", Translatable("&Realtime Usage View"), "", "", -1,
     true, On},
    {A::ViewAudioText, "actViewAudioText", Translatable("&Audio/Text View"),
     Translatable("Audio/Text Bar|Toggle the display of the audio and text bar"), "", -1, true,
     Off},
    {A::ViewHistory, "actViewHistory", Translatable("&History"),
     Translatable("History|Search the recorded calls and events"), "", -1, true, None},
    {A::ViewCalls, "actViewCalls", Translatable("&Calls"),
     Translatable("Calls|Show every call of every system as it happens"), "", -1, true, None},
    {A::SystemExportTrace, "actSystemExportTrace", Translatable("Export &Trace..."),
     Translatable("Export Trace|Write the lines of the active trace window to a CSV or JSON Lines "
                  "file"),
     "", -1, true, None},
    {A::SystemExportCall, "actSystemExportCall", Translatable("Export &Call..."),
     Translatable("Export Call|Write the lines of the focused call of the active trace window to a "
                  "CSV or JSON Lines file"),
     "", -1, true, None},
    {A::SystemExportCalls, "actSystemExportCalls", Translatable("Export Call&s..."),
     Translatable("Export Calls|Write the calls the calls view shows to a CSV or JSON Lines file"),
     "", -1, true, None},
    {A::EditCopy, "actEditCopy", Translatable("Copy"),
     Translatable("Copy|Copy selected lines to the clipboard"), "Ctrl+C", 21, true, None},
    {A::EditSelectAll, "actEditSelectAll", Translatable("Select All"), "", "Ctrl+A", -1, true,
     None},
    {A::SystemAdd, "actSystemAdd", Translatable("&Add System"),
     Translatable("Add System|Add another voice mail system to the display"), "", -1, true, None},
    {A::SystemAddLocal, "actSystemAddLocal", Translatable("Add &Local System"),
     Translatable("Add Local System|Add the local voice mail system, if installed"), "", -1, true,
     None},
    {A::HelpAbout, "actHelpAbout", Translatable("&About"), "", "", -1, true, None},
    {A::HelpHelp, "actHelpHelp", Translatable("&Help File"), "", "F1", -1, true, None},
}};

constexpr bool TableInEnumOrder() {
    for (size_t I = 0; I < Table.size(); ++I)
        if (size_t(Table[I].Action) != I)
            return false;
    return true;
}
static_assert(TableInEnumOrder(), "the action table is indexed by TMainAction");

// Icon index 6 is the screen-with-pulse picture.
constexpr TToolButtonRow RealTimeButton{
    Translatable("&Real Time Display"),
    Translatable("Toggle Real Time Display|Toggle the display of the Real Time Display"), 6};

// The hint is translated whole, "short|long", and then split.
void ApplyTexts(QAction* Action, const char* Caption, const char* Hint) {
    // Translating the hint whole keeps both halves together for translators; a hint with no bar
    // gives the same text as tool tip and status tip, and an empty hint gives empty tips.
    Action->setText(Tr(Caption));
    const std::string Translated = TranslateText(Hint);
    Action->setToolTip(DisplayText(ShortHint(Translated.c_str())));
    Action->setStatusTip(DisplayText(LongHint(Translated.c_str())));
}

} // namespace

const std::array<TMainActionRow, MainActionCount>& MainActionTable() {
    return Table;
}

const TToolButtonRow& RealTimeDisplayButton() {
    return RealTimeButton;
}

// Points at the first '|' or at the terminating null; for "Copy|Copy selected lines to the
// clipboard" it points at offset 4, for "Cascade" at offset 7.
const char* ShortHintEnd(const char* Hint) {
    const char* Bar = std::strchr(Hint, '|');
    return Bar ? Bar : Hint + std::strlen(Hint);
}

std::string ShortHint(const char* Hint) {
    return std::string(Hint, ShortHintEnd(Hint));
}

// Only the first bar splits; any later bar stays in the long text. "Copy|Copy selected lines…"
// gives "Copy selected lines…".
std::string LongHint(const char* Hint) {
    const char* Bar = std::strchr(Hint, '|');
    return Bar ? std::string(Bar + 1) : std::string(Hint);
}

TMainActions::TMainActions(QObject* Owner) : QObject(Owner) {
    for (const TMainActionRow& Row : Table) {
        auto* Action = new QAction(this);
        Action->setObjectName(QString::fromLatin1(Row.Name));
        // An empty shortcut text leaves the action with no shortcut.
        if (*Row.ShortCut)
            Action->setShortcut(QKeySequence(QString::fromLatin1(Row.ShortCut)));
        // Only the pause-autoscroll and log rows set IconInMenu false, so their icons appear on
        // toolbar buttons but not in menus.
        if (Row.IconIndex >= 0) {
            Action->setIcon(ActionIcon(Row.IconIndex));
            Action->setIconVisibleInMenu(Row.IconInMenu);
        }
        if (Row.Mark != None) {
            Action->setCheckable(true);
            Action->setChecked(Row.Mark == On);
        }
        // Stored by enum value; this matches the row position because of the static_assert.
        FActions[size_t(Row.Action)] = Action;
    }
    // The Real Time Display button is neither checkable nor given a shortcut, and Update never
    // touches it.
    FRealTimeDisplay = new QAction(this);
    FRealTimeDisplay->setObjectName(QStringLiteral("btnRealTimeDisplay"));
    FRealTimeDisplay->setIcon(ActionIcon(RealTimeButton.IconIndex));
    // Run last so every action has its texts as soon as it exists.
    Retranslate();
}

bool TMainActions::Checked(TMainAction Which) const {
    return Action(Which)->isChecked();
}

void TMainActions::SetChecked(TMainAction Which, bool Checked) {
    Action(Which)->setChecked(Checked);
}

void TMainActions::Retranslate() {
    for (const TMainActionRow& Row : Table)
        ApplyTexts(Action(Row.Action), Row.Caption, Row.Hint);
    ApplyTexts(FRealTimeDisplay, RealTimeButton.Caption, RealTimeButton.Hint);
}

void TMainActions::Update(const TMainActionState& State) {
    for (const TMainActionRow& Row : Table) {
        QAction* Which = Action(Row.Action);
        // Each setter runs only when the action's state differs from the rule. An empty optional
        // from MainActionChecked leaves the check mark as it is.
        const bool Enabled = MainActionEnabled(Row.Action, State);
        if (Which->isEnabled() != Enabled)
            Which->setEnabled(Enabled);
        if (const std::optional<bool> Checked = MainActionChecked(Row.Action, State);
            Checked && Which->isChecked() != *Checked)
            Which->setChecked(*Checked);
    }
}

} // namespace tessaline
