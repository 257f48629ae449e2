// The whole-number spin field, the radio group and the shortcut code.
#include "views/settings/SettingControls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace tessaline {

// The accelerated stepping set here applies when Qt does the stepping itself, which stepBy leaves
// to it only when the field has no limits.
TSpinEdit::TSpinEdit(QWidget* Parent) : QSpinBox(Parent) {
    // Qt's own range lets every number be typed; the limits are checked by
    // whoever owns the field, who can tell the user what is wrong.
    setRange(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    setAccelerated(true);
}

// A maximum below the minimum is raised to it. SetLimits(10, 5) gives 10..10, which HasLimits then
// treats as no limits at all.
void TSpinEdit::SetLimits(int32_t Min, int32_t Max) {
    FMinValue = Min;
    FMaxValue = std::max(Min, Max);
}

QString TSpinEdit::Text() const {
    return lineEdit()->text();
}

// A number first goes through setValue so that value() agrees, and then the exact text replaces
// what the spin box would show. " 42 " gives value 42 but keeps its spaces in the field.
void TSpinEdit::SetText(const QString& NewText) {
    bool Ok = false;
    const int Value = NewText.trimmed().toInt(&Ok);
    if (Ok)
        setValue(Value);
    // A text that is no number stays as it is until the field is left.
    lineEdit()->setText(NewText);
}

// Spaces around the text are ignored. An empty text, "12abc" or a number beyond the 32-bit range
// gives nothing.
std::optional<int32_t> TSpinEdit::Number() const {
    bool Ok = false;
    const int Value = Text().trimmed().toInt(&Ok);
    if (!Ok)
        return std::nullopt;
    return int32_t(Value);
}

// Text that is not a number is out of range even when the field has no limits.
bool TSpinEdit::InRange() const {
    const std::optional<int32_t> Value = Number();
    if (!Value)
        return false;
    return !HasLimits() || (*Value >= FMinValue && *Value <= FMaxValue);
}

// Steps start from the typed number, or from the minimum when the text is no number. They are
// summed in 64 bits so that adding to a value near the 32-bit maximum cannot overflow before the
// clamp. With limits 1..100, text "98", 5 steps and a single step of 1, the result is 103, clamped
// to 100.
void TSpinEdit::stepBy(int Steps) {
    if (!HasLimits()) {
        QSpinBox::stepBy(Steps);
        return;
    }
    const int64_t Current = Number().value_or(FMinValue);
    const int64_t Next =
        std::clamp<int64_t>(Current + int64_t(Steps) * singleStep(), FMinValue, FMaxValue);
    setValue(int(Next));
    selectAll();
}

// The arrows follow the text and not Qt's value. Text of 150 with limits 1..100 enables only the
// down arrow, and text that is no number counts as the minimum, so only the up arrow is enabled.
QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
    if (!HasLimits())
        return QSpinBox::stepEnabled();
    const int64_t Current = Number().value_or(FMinValue);
    StepEnabled Enabled = StepNone;
    if (Current < FMaxValue)
        Enabled |= StepUpEnabled;
    if (Current > FMinValue)
        Enabled |= StepDownEnabled;
    return Enabled;
}

void TSpinEdit::focusOutEvent(QFocusEvent* Event) {
    // The base handler runs first, so OnExit sees the text after the spin box's own focus-out
    // handling.
    QSpinBox::focusOutEvent(Event);
    if (OnExit)
        OnExit(this, Event->reason());
}

TRadioGroup::TRadioGroup(const QString& Title, const QStringList& Items, QWidget* Parent)
    : QGroupBox(Title, Parent), FGroup(new QButtonGroup(this)) {
    // The layout makes itself this box's layout through its parent, which is what layout() returns
    // in SetItems.
    new QVBoxLayout(this);
    SetItems(Items);
}

// Each button's id is its position in Items, so checkedId is the item index. After a refill, no
// button is checked until SetItemIndex runs.
void TRadioGroup::SetItems(const QStringList& Items) {
    for (QRadioButton* Button : FButtons)
        delete Button;
    FButtons.clear();
    for (int I = 0; I < Items.size(); ++I) {
        auto* Button = new QRadioButton(Items[I], this);
        FGroup->addButton(Button, I);
        layout()->addWidget(Button);
        FButtons.push_back(Button);
    }
}

int TRadioGroup::ItemIndex() const {
    return FGroup->checkedId();
}

void TRadioGroup::SetItemIndex(int Index) {
    // With 3 choices, 7 becomes 2, and anything below 0 clears the group. An empty group always
    // clears, because Count() - 1 is -1.
    Index = std::min(Index, Count() - 1);
    if (Index < 0) {
        // An exclusive group keeps one button checked unless told otherwise.
        FGroup->setExclusive(false);
        for (QRadioButton* Button : FButtons)
            Button->setChecked(false);
        FGroup->setExclusive(true);
        return;
    }
    FButtons[size_t(Index)]->setChecked(true);
}

namespace {

// Key_Return and Key_Enter share code 0x0D, so KeyFromShortCut, which takes the first match,
// always gives Key_Return.
struct TKeyCode {
    Qt::Key Key;
    int32_t Code;
};

// The keys a shortcut code names besides letters, digits and F1..F24.
constexpr TKeyCode NamedKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},    {Qt::Key_Return, 0x0D},
    {Qt::Key_Enter, 0x0D},     {Qt::Key_Pause, 0x13},  {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},     {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},       {Qt::Key_Home, 0x24},   {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},        {Qt::Key_Right, 0x27},  {Qt::Key_Down, 0x28},
    {Qt::Key_Print, 0x2C},     {Qt::Key_Insert, 0x2D}, {Qt::Key_Delete, 0x2E},
};

} // namespace

// Key_F5 becomes 0x70 + 4 = 0x74, and Ctrl+Shift+S becomes 0x53 | 0x2000 | 0x4000 = 0x6053.
// Modifiers other than Shift, Ctrl and Alt are dropped. A key with no code gives 0 whatever its
// modifiers.
int32_t ShortCutFromKey(QKeyCombination Combination) {
    const int Key = Combination.key();
    int32_t Code = 0;
    if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9))
        Code = Key; // the virtual-key numbers of letters and digits are their ASCII codes
    else if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24)
        Code = 0x70 + (Key - Qt::Key_F1);
    else
        for (const TKeyCode& Named : NamedKeys)
            if (Named.Key == Key) {
                Code = Named.Code;
                break;
            }
    if (Code == 0)
        return 0;
    const Qt::KeyboardModifiers Modifiers = Combination.keyboardModifiers();
    if (Modifiers & Qt::ShiftModifier)
        Code |= scShift;
    if (Modifiers & Qt::ControlModifier)
        Code |= scCtrl;
    if (Modifiers & Qt::AltModifier)
        Code |= scAlt;
    return Code;
}

// Only the low byte picks the key, and of the other bits only the three modifier bits count.
// 0x8074 gives Alt+F5, and 0x87 is F24 (0x70 + 23). A low byte of 0 matches no entry, so it gives
// an empty combination.
QKeyCombination KeyFromShortCut(int32_t ShortCut) {
    const int32_t Code = ShortCut & 0xFF;
    Qt::Key Key = Qt::Key_unknown;
    if ((Code >= 'A' && Code <= 'Z') || (Code >= '0' && Code <= '9'))
        Key = Qt::Key(Code);
    else if (Code >= 0x70 && Code <= 0x87)
        Key = Qt::Key(Qt::Key_F1 + (Code - 0x70));
    else
        for (const TKeyCode& Named : NamedKeys)
            if (Named.Code == Code) {
                Key = Named.Key;
                break;
            }
    if (Key == Qt::Key_unknown)
        return QKeyCombination();
    Qt::KeyboardModifiers Modifiers;
    if (ShortCut & scShift)
        Modifiers |= Qt::ShiftModifier;
    if (ShortCut & scCtrl)
        Modifiers |= Qt::ControlModifier;
    if (ShortCut & scAlt)
        Modifiers |= Qt::AltModifier;
    return QKeyCombination(Modifiers, Key);
}

} // namespace tessaline
