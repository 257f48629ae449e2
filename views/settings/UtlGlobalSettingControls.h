// The binding between global settings and the controls of a dialog that edits
// them: one item per control, of one class per kind of control, each able to
// show its setting in the control and to write the control back. The
// collection binds controls by Name and Section (the setting must be
// registered already), loads every control when its dialog opens and stores
// every control when the user confirms. ControlsEnable switches a group of
// actions and controls on or off at once, running their handlers as the
// dialog's dependent controls need. The collection belongs to its dialog; the
// controls are not owned. User-interface thread only.
#pragma once

#include "platform/Exception.h"
#include "settings/UtlGlobalSettings.h"

#include <QPointer>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QComboBox;
class QKeySequenceEdit;
class QObject;
class QRadioButton;
class QWidget;

namespace tessaline {

class TRadioGroup;
class TSpinEdit;

// A bind operation found an item of another kind under the name and section.
class EInvalidCast : public Exception {
public:
    using Exception::Exception;
};

// A setting item tied to a control. A plain item binds no control, so both
// operations do nothing; each kind below shows and stores its control.
class TGlobalSettingControlItem : public TGlobalSettingItem {
public:
    virtual void SettingToControl() {}
    virtual void ControlToSetting() {}
};

// A control with a checked state (a check box, a checkable action or group):
// checked is AsBoolean.
class TCheckBoxGlobalSetting : public TGlobalSettingControlItem {
public:
    QPointer<QObject> Control;
    void SettingToControl() override;
    void ControlToSetting() override;
};

class TRadioButtonGlobalSetting : public TGlobalSettingControlItem {
public:
    QPointer<QRadioButton> Control;
    void SettingToControl() override;
    void ControlToSetting() override;
};

// Selects the entry equal to the setting's text (letter case ignored); a text
// not in the list selects the first entry and writes it back at once.
class TComboBoxGlobalSetting : public TGlobalSettingControlItem {
public:
    QPointer<QComboBox> Control;
    void SettingToControl() override;
    void ControlToSetting() override;
};

// Any control with a text; the text passes unchanged, whatever the setting's
// type (a number field bound this way stores its text as it stands).
class TEditGlobalSetting : public TGlobalSettingControlItem {
public:
    QPointer<QWidget> Control;
    void SettingToControl() override;
    void ControlToSetting() override;
};

// Shows AsInteger clamped to the field's limits; stores the field's number,
// or its minimum when the text is not a number.
class TSpinEditGlobalSetting : public TGlobalSettingControlItem {
public:
    QPointer<TSpinEdit> Control;
    void SettingToControl() override;
    void ControlToSetting() override;
};

// A key with modifiers as one 16-bit shortcut code (SettingControls.h).
class THotKeyGlobalSetting : public TGlobalSettingControlItem {
public:
    QPointer<QKeySequenceEdit> Control;
    void SettingToControl() override;
    void ControlToSetting() override;
};

class TRadioGroupGlobalSetting : public TGlobalSettingControlItem {
public:
    QPointer<TRadioGroup> Control;
    void SettingToControl() override;
    void ControlToSetting() override;
};

class TGlobalSettingControlCollection : public TGlobalSettingCollection {
public:
    TGlobalSettingControlCollection();

    // The item for Name and Section, made of ItemClass when there is none yet
    // (an existing item keeps its class). Raises "Unable to locate global
    // setting %s | %s" when the registry does not know the setting.
    virtual TGlobalSettingItem* BindControl(const std::string& Name, const std::string& Section,
                                            const TGlobalSettingItemClass& ItemClass);
    // BindControl with the kind's class, then Control := the control. An item
    // of another kind under the name and section raises EInvalidCast; a
    // control of the wrong sort for the kind too.
    virtual TCheckBoxGlobalSetting* BindCheckBox(const std::string& Name,
                                                 const std::string& Section, QObject* Control);
    virtual TComboBoxGlobalSetting* BindComboBox(const std::string& Name,
                                                 const std::string& Section, QComboBox* Control);
    virtual TEditGlobalSetting* BindEdit(const std::string& Name, const std::string& Section,
                                         QWidget* Control);
    virtual THotKeyGlobalSetting* BindHotKey(const std::string& Name, const std::string& Section,
                                             QKeySequenceEdit* Control);
    virtual TRadioButtonGlobalSetting*
    BindRadioButton(const std::string& Name, const std::string& Section, QRadioButton* Control);
    virtual TRadioGroupGlobalSetting*
    BindRadioGroup(const std::string& Name, const std::string& Section, TRadioGroup* Control);
    virtual TSpinEditGlobalSetting* BindSpinEdit(const std::string& Name,
                                                 const std::string& Section, TSpinEdit* Control);
    // Every control item in collection order shows its setting / stores its control.
    virtual void LoadControls();
    virtual void StoreControls();

private:
    template <typename TItem> TItem* BindTyped(const std::string& Name, const std::string& Section);
};

// The handlers ControlsEnable runs: a drop-down list's or text field's change
// handler, a group's or radio button's click handler, each with its control.
struct TControlHandlers {
    using THandler = std::function<void(QObject* Sender)>;
    std::map<const QObject*, THandler> Change;
    std::map<const QObject*, THandler> Click;
};

// Enables or disables each object of List in order (an action, or a widget);
// see the rules in the source. Anything else raises "Encountered unknown
// control type [%s] in ControlsEnable" after the objects before it changed.
void ControlsEnable(const std::vector<QObject*>& List, bool Enabled,
                    const TControlHandlers* Handlers = nullptr);

// Setting text (8-bit, UTF-8 where valid, else Latin-1) for display, and back.
QString SettingDisplayText(const std::string& Bytes);
std::string SettingDataText(const QString& Text);

} // namespace tessaline
