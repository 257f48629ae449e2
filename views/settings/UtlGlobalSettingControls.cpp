// The seven control kinds, the control collection and ControlsEnable.
#include "views/settings/UtlGlobalSettingControls.h"

#include "views/settings/SettingControls.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMetaProperty>
#include <QRadioButton>
#include <QStringDecoder>
#include <QVariant>

#include <algorithm>

namespace tessaline {

QString SettingDisplayText(const std::string& Bytes) {
    // Bytes that are not all valid UTF-8 are read entirely as Latin-1, one character per byte, so
    // no replacement characters appear. A lone byte 0xE9 after ASCII letters shows as é.
    QStringDecoder Decoder(QStringDecoder::Utf8);
    QString Text = Decoder.decode(QByteArrayView(Bytes.data(), qsizetype(Bytes.size())));
    if (!Decoder.hasError())
        return Text;
    return QString::fromLatin1(Bytes.data(), qsizetype(Bytes.size()));
}

std::string SettingDataText(const QString& Text) {
    // Text is always written back as UTF-8, so a setting that was read as Latin-1 does not get its
    // original bytes back.
    return Text.toStdString();
}

namespace {

// "checked" and "text" are the properties the generic kinds rely on.
bool HasProperty(const QObject* Object, const char* Name, bool Writable) {
    // With Writable false the property only has to exist.
    const int Index = Object->metaObject()->indexOfProperty(Name);
    if (Index < 0)
        return false;
    return !Writable || Object->metaObject()->property(Index).isWritable();
}

} // namespace

// Each kind does nothing once its control is destroyed (the QPointer is then null) or when
// IsValid(true) fails.
void TCheckBoxGlobalSetting::SettingToControl() {
    if (Control && IsValid(true))
        Control->setProperty("checked", Setting->AsBoolean());
}

void TCheckBoxGlobalSetting::ControlToSetting() {
    if (Control && IsValid(true))
        Setting->SetBoolean(Control->property("checked").toBool());
}

// Only this button's own checked state is kept. A set of buttons bound to separate settings gives
// each one its own true or false.
void TRadioButtonGlobalSetting::SettingToControl() {
    if (Control && IsValid(true))
        Control->setChecked(Setting->AsBoolean());
}

void TRadioButtonGlobalSetting::ControlToSetting() {
    if (Control && IsValid(true))
        Setting->SetBoolean(Control->isChecked());
}

namespace {

// An entry may carry the value it stands for as its data (a list that shows
// names for codes); otherwise its text is the value.
QString ComboValue(const QComboBox& Combo, int Index) {
    // Data that is not text is converted, so an entry whose data is the number 3 has the value
    // "3".
    const QVariant Data = Combo.itemData(Index);
    return Data.isValid() ? Data.toString() : Combo.itemText(Index);
}

} // namespace

void TComboBoxGlobalSetting::SettingToControl() {
    if (!Control || !IsValid(true))
        return;
    const QString Wanted = SettingDisplayText(Setting->AsString());
    // Either the entry's value or its shown text may match, ignoring letter case, and the first
    // match wins.
    for (int I = 0; I < Control->count(); ++I)
        if (ComboValue(*Control, I).compare(Wanted, Qt::CaseInsensitive) == 0 ||
            Control->itemText(I).compare(Wanted, Qt::CaseInsensitive) == 0) {
            Control->setCurrentIndex(I);
            return;
        }
    // Not in the list: the setting takes what the control shows instead, so
    // the two agree.
    if (Control->count() > 0)
        Control->setCurrentIndex(0);
    // With an empty list the current index is -1, whose value and text are both empty, so the
    // setting is set to an empty string.
    ControlToSetting();
}

void TComboBoxGlobalSetting::ControlToSetting() {
    if (Control && IsValid(true))
        Setting->SetString(SettingDataText(ComboValue(*Control, Control->currentIndex())));
}

void TEditGlobalSetting::SettingToControl() {
    if (!Control || !IsValid(true))
        return;
    const QString Text = SettingDisplayText(Setting->AsString());
    // A spin field goes through SetText so that text which is no number or is out of range stays
    // as stored. A drop-down list that is not editable only selects an entry whose text matches.
    if (auto* Spin = qobject_cast<TSpinEdit*>(Control))
        Spin->SetText(Text);
    else if (auto* Combo = qobject_cast<QComboBox*>(Control))
        Combo->setCurrentText(Text);
    else
        Control->setProperty("text", Text);
}

void TEditGlobalSetting::ControlToSetting() {
    if (!Control || !IsValid(true))
        return;
    QString Text;
    if (auto* Spin = qobject_cast<TSpinEdit*>(Control))
        Text = Spin->Text();
    else if (auto* Combo = qobject_cast<QComboBox*>(Control))
        Text = Combo->currentText();
    else
        Text = Control->property("text").toString();
    // A spin field's text is stored as typed, so "abc" reaches the setting unchanged.
    Setting->SetString(SettingDataText(Text));
}

void TSpinEditGlobalSetting::SettingToControl() {
    if (!Control || !IsValid(true))
        return;
    // With limits 1..365, a setting of 1000 shows 365. The setting itself keeps 1000 until the
    // control is stored.
    int32_t Value = Setting->AsInteger();
    if (Control->HasLimits())
        Value = std::clamp(Value, Control->MinValue(), Control->MaxValue());
    Control->SetText(QString::number(Value));
}

void TSpinEditGlobalSetting::ControlToSetting() {
    if (Control && IsValid(true))
        Setting->SetInteger(Control->Number().value_or(Control->MinValue()));
}

void THotKeyGlobalSetting::SettingToControl() {
    if (!Control || !IsValid(true))
        return;
    const QKeyCombination Key = KeyFromShortCut(Setting->AsInteger());
    // A code that names no key clears the edit.
    Control->setKeySequence(Key.key() == Qt::Key_unknown ? QKeySequence() : QKeySequence(Key));
}

void THotKeyGlobalSetting::ControlToSetting() {
    if (!Control || !IsValid(true))
        return;
    const QKeySequence Sequence = Control->keySequence();
    // Only the first combination of the sequence is kept, so a chord of Ctrl+K then Ctrl+C stores
    // Ctrl+K.
    Setting->SetInteger(Sequence.isEmpty() ? 0 : ShortCutFromKey(Sequence[0]));
}

void TRadioGroupGlobalSetting::SettingToControl() {
    // The clamp in SetItemIndex applies here: a setting of 9 with three choices selects the last
    // one, and -4 selects none.
    if (Control && IsValid(true))
        Control->SetItemIndex(Setting->AsInteger());
}

void TRadioGroupGlobalSetting::ControlToSetting() {
    // Stores -1 when no choice is checked.
    if (Control && IsValid(true))
        Setting->SetInteger(Control->ItemIndex());
}

TGlobalSettingControlCollection::TGlobalSettingControlCollection()
    : TGlobalSettingCollection([] { return std::make_unique<TGlobalSettingControlItem>(); }) {}

TGlobalSettingItem*
TGlobalSettingControlCollection::BindControl(const std::string& Name, const std::string& Section,
                                             const TGlobalSettingItemClass& ItemClass) {
    // An existing item is returned whatever ItemClass is asked for, so binding it again as another
    // kind is caught by the cast in BindTyped. The setting is looked up before any item is made,
    // so an unknown setting adds no item.
    if (TGlobalSettingItem* Found = FindItem(Name, Section, false))
        return Found;
    TGlobalSetting* Setting = FindGlobalSetting(Name, Section);
    if (Setting == nullptr)
        throw Exception(Format("Unable to locate global setting %s | %s", Name, Section));
    TGlobalSettingItem* Item = FindOrAdd(Name, Section, ItemClass);
    Item->Setting = Setting;
    return Item;
}

template <typename TItem>
TItem* TGlobalSettingControlCollection::BindTyped(const std::string& Name,
                                                  const std::string& Section) {
    TGlobalSettingItem* Item = BindControl(Name, Section, [] { return std::make_unique<TItem>(); });
    // This is where an item made earlier under the same name and section as another kind is
    // rejected.
    auto* Typed = dynamic_cast<TItem*>(Item);
    if (Typed == nullptr)
        throw EInvalidCast("Invalid class typecast");
    return Typed;
}

TCheckBoxGlobalSetting* TGlobalSettingControlCollection::BindCheckBox(const std::string& Name,
                                                                      const std::string& Section,
                                                                      QObject* Control) {
    // The control is checked before the item is made, so a wrong control adds no item. A null
    // control binds an item that loads and stores nothing.
    if (Control && !HasProperty(Control, "checked", true))
        throw EInvalidCast("Invalid class typecast");
    TCheckBoxGlobalSetting* Item = BindTyped<TCheckBoxGlobalSetting>(Name, Section);
    // Binding the same name again replaces the earlier control, because each item keeps one
    // control.
    Item->Control = Control;
    return Item;
}

TComboBoxGlobalSetting* TGlobalSettingControlCollection::BindComboBox(const std::string& Name,
                                                                      const std::string& Section,
                                                                      QComboBox* Control) {
    TComboBoxGlobalSetting* Item = BindTyped<TComboBoxGlobalSetting>(Name, Section);
    Item->Control = Control;
    return Item;
}

TEditGlobalSetting* TGlobalSettingControlCollection::BindEdit(const std::string& Name,
                                                              const std::string& Section,
                                                              QWidget* Control) {
    // A spin field or drop-down list is reached through its own text; any
    // other control needs a text it lets us write.
    if (Control && !qobject_cast<TSpinEdit*>(Control) && !qobject_cast<QComboBox*>(Control) &&
        !HasProperty(Control, "text", true))
        throw EInvalidCast("Invalid class typecast");
    TEditGlobalSetting* Item = BindTyped<TEditGlobalSetting>(Name, Section);
    Item->Control = Control;
    return Item;
}

THotKeyGlobalSetting* TGlobalSettingControlCollection::BindHotKey(const std::string& Name,
                                                                  const std::string& Section,
                                                                  QKeySequenceEdit* Control) {
    THotKeyGlobalSetting* Item = BindTyped<THotKeyGlobalSetting>(Name, Section);
    Item->Control = Control;
    return Item;
}

TRadioButtonGlobalSetting* TGlobalSettingControlCollection::BindRadioButton(
    const std::string& Name, const std::string& Section, QRadioButton* Control) {
    TRadioButtonGlobalSetting* Item = BindTyped<TRadioButtonGlobalSetting>(Name, Section);
    Item->Control = Control;
    return Item;
}

TRadioGroupGlobalSetting*
TGlobalSettingControlCollection::BindRadioGroup(const std::string& Name, const std::string& Section,
                                                TRadioGroup* Control) {
    TRadioGroupGlobalSetting* Item = BindTyped<TRadioGroupGlobalSetting>(Name, Section);
    Item->Control = Control;
    return Item;
}

TSpinEditGlobalSetting* TGlobalSettingControlCollection::BindSpinEdit(const std::string& Name,
                                                                      const std::string& Section,
                                                                      TSpinEdit* Control) {
    TSpinEditGlobalSetting* Item = BindTyped<TSpinEditGlobalSetting>(Name, Section);
    Item->Control = Control;
    return Item;
}

void TGlobalSettingControlCollection::LoadControls() {
    // Combo-box items may write a setting while loading, when its text is not among the entries.
    for (int I = 0; I < Count(); ++I)
        if (auto* Item = dynamic_cast<TGlobalSettingControlItem*>(Items(I)))
            Item->SettingToControl();
}

void TGlobalSettingControlCollection::StoreControls() {
    for (int I = 0; I < Count(); ++I)
        if (auto* Item = dynamic_cast<TGlobalSettingControlItem*>(Items(I)))
            Item->ControlToSetting();
}

namespace {

void RunHandler(const std::map<const QObject*, TControlHandlers::THandler>& Handlers,
                QObject* Control) {
    const auto Found = Handlers.find(Control);
    // A control with no handler, or with an empty one, is passed over.
    if (Found != Handlers.end() && Found->second)
        Found->second(Control);
}

} // namespace

void ControlsEnable(const std::vector<QObject*>& List, bool Enabled,
                    const TControlHandlers* Handlers) {
    // An empty handler set stands in when Handlers is null.
    static const TControlHandlers None;
    const TControlHandlers& Run = Handlers ? *Handlers : None;
    for (QObject* Object : List) {
        // The order of the tests matters. Actions are not widgets, and radio buttons come after
        // group boxes. A TRadioGroup is a group box, so it gets its click handler. Each handler
        // runs after setEnabled, whether enabling or disabling, so it sees the new state, and a
        // null entry falls through to the exception as "nil".
        if (auto* Action = qobject_cast<QAction*>(Object)) {
            Action->setEnabled(Enabled);
        } else if (qobject_cast<QComboBox*>(Object) || qobject_cast<QLineEdit*>(Object) ||
                   qobject_cast<QAbstractSpinBox*>(Object)) {
            // Dependent controls of a list or field follow it at once.
            static_cast<QWidget*>(Object)->setEnabled(Enabled);
            RunHandler(Run.Change, Object);
        } else if (auto* Group = qobject_cast<QGroupBox*>(Object)) {
            Group->setEnabled(Enabled);
            RunHandler(Run.Click, Object);
        } else if (auto* Radio = qobject_cast<QRadioButton*>(Object)) {
            Radio->setEnabled(Enabled);
            // Only the checked button's handler runs, so dependent controls follow the selected
            // choice.
            if (Radio->isChecked())
                RunHandler(Run.Click, Object);
        } else if (auto* Widget = qobject_cast<QWidget*>(Object)) {
            Widget->setEnabled(Enabled);
        } else {
            throw Exception(Format("Encountered unknown control type [%s] in ControlsEnable",
                                   Object ? Object->metaObject()->className() : "nil"));
        }
    }
}

} // namespace tessaline
