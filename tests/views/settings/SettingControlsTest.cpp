// The settings-to-control binding: each of the seven control kinds shown and
// stored, the lists and number fields that put their setting right, binding
// errors, and ControlsEnable over the kinds of control it knows.
#include "views/settings/SettingControls.h"
#include "views/settings/UtlGlobalSettingControls.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

const std::string Section = "BindingTest";

TEST(SettingControlsTest, EveryKindShowsItsSettingAndStoresItsControl) {
    RegisterBooleanSetting("Check", Section, true, false);
    RegisterBooleanSetting("Action", Section, false, false);
    RegisterBooleanSetting("Radio", Section, true, false);
    RegisterStringSetting("Combo", Section, "BETA", false);
    RegisterStringSetting("Edit", Section, "/var/log/t\xc3\xa4st", false);
    RegisterIntegerSetting("Spin", Section, 250, false);
    RegisterIntegerSetting("HotKey", Section, scCtrl | scShift | 0x74, false); // Ctrl+Shift+F5
    RegisterIntegerSetting("Group", Section, 1, false);

    QCheckBox Check;
    QAction Action(nullptr);
    Action.setCheckable(true);
    QWidget RadioParent;
    QRadioButton Radio(&RadioParent), OtherRadio(&RadioParent);
    QComboBox Combo;
    Combo.addItems({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    QLineEdit Edit;
    TSpinEdit Spin;
    Spin.SetLimits(100, 1000);
    QKeySequenceEdit HotKey;
    TRadioGroup Group(QStringLiteral("Group"), {QStringLiteral("Zero"), QStringLiteral("One")});

    TGlobalSettingControlCollection Controls;
    Controls.BindCheckBox("Check", Section, &Check);
    Controls.BindCheckBox("Action", Section, &Action);
    Controls.BindRadioButton("Radio", Section, &Radio);
    Controls.BindComboBox("Combo", Section, &Combo);
    Controls.BindEdit("Edit", Section, &Edit);
    Controls.BindSpinEdit("Spin", Section, &Spin);
    Controls.BindHotKey("HotKey", Section, &HotKey);
    Controls.BindRadioGroup("Group", Section, &Group);
    ASSERT_EQ(Controls.Count(), 8);

    Controls.LoadControls();
    EXPECT_TRUE(Check.isChecked());
    EXPECT_FALSE(Action.isChecked());
    EXPECT_TRUE(Radio.isChecked());
    EXPECT_EQ(Combo.currentText(), QStringLiteral("Beta")); // letter case ignored
    EXPECT_EQ(Edit.text(), QStringLiteral("/var/log/t\u00e4st"));
    EXPECT_EQ(Spin.Text(), QStringLiteral("250"));
    EXPECT_EQ(HotKey.keySequence(),
              QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F5)));
    EXPECT_EQ(Group.ItemIndex(), 1);
    // A list that holds the text leaves the setting's spelling alone.
    EXPECT_EQ(FindGlobalSetting("Combo", Section)->Value(), "BETA");

    Check.setChecked(false);
    Action.setChecked(true);
    OtherRadio.setChecked(true);
    Combo.setCurrentIndex(0);
    Edit.setText(QStringLiteral("/tmp/logs"));
    Spin.SetText(QStringLiteral("777"));
    HotKey.setKeySequence(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key_Q)));
    Group.SetItemIndex(0);
    Controls.StoreControls();
    EXPECT_EQ(FindGlobalSetting("Check", Section)->Value(), "False");
    EXPECT_EQ(FindGlobalSetting("Action", Section)->Value(), "True");
    EXPECT_EQ(FindGlobalSetting("Radio", Section)->Value(), "False");
    EXPECT_EQ(FindGlobalSetting("Combo", Section)->Value(), "Alpha");
    EXPECT_EQ(FindGlobalSetting("Edit", Section)->Value(), "/tmp/logs");
    EXPECT_EQ(FindGlobalSetting("Spin", Section)->AsInteger(), 777);
    EXPECT_EQ(FindGlobalSetting("HotKey", Section)->AsInteger(), scAlt | 'Q');
    EXPECT_EQ(FindGlobalSetting("Group", Section)->AsInteger(), 0);

    // A control that is gone is no longer shown or read.
    {
        QLineEdit Gone;
        Controls.BindEdit("Edit", Section, &Gone);
    }
    FindGlobalSetting("Edit", Section)->SetString("kept");
    Controls.LoadControls();
    Controls.StoreControls();
    EXPECT_EQ(FindGlobalSetting("Edit", Section)->Value(), "kept");
}

TEST(SettingControlsTest, ListsAndNumberFieldsPutTheirSettingRight) {
    struct TCase {
        const char* Name;
        std::vector<const char*> Entries;
        const char* Setting;
        const char* Shown;
        const char* Loaded; // after LoadControls alone
        const char* Stored; // and after StoreControls (the entry's own spelling)
    };
    const TCase Cases[] = {
        {"in the list", {"(System Default)", "de"}, "DE", "de", "DE", "de"},
        {"not in the list",
         {"(System Default)", "de"},
         "xx",
         "(System Default)",
         "(System Default)",
         "(System Default)"},
        {"empty setting",
         {"(System Default)", "de"},
         "",
         "(System Default)",
         "(System Default)",
         "(System Default)"},
        {"empty list", {}, "xx", "", "", ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TGlobalSetting* Setting = RegisterStringSetting("List", Section, Case.Setting, false);
        QComboBox Combo;
        for (const char* Entry : Case.Entries)
            Combo.addItem(QString::fromLatin1(Entry));
        TGlobalSettingControlCollection Controls;
        Controls.BindComboBox("List", Section, &Combo);
        Controls.LoadControls();
        EXPECT_EQ(Combo.currentText().toStdString(), Case.Shown);
        EXPECT_EQ(Setting->Value(), Case.Loaded);
        Controls.StoreControls();
        EXPECT_EQ(Setting->Value(), Case.Stored);
    }

    struct TSpinCase {
        const char* Name;
        int32_t Min, Max;
        const char* Setting;
        const char* Shown;
        const char* Typed;
        int32_t Stored;
    };
    const TSpinCase SpinCases[] = {
        {"below the minimum", 100, 100000, "5", "100", "abc", 100},
        {"above the maximum", 100, 100000, "2000000", "100000", "-", 100},
        {"no range", 0, 0, "-7", "-7", "99999999999", 0},
        {"not a number", 100, 200, "12x", "100", " 150 ", 150},
    };
    for (const TSpinCase& Case : SpinCases) {
        SCOPED_TRACE(Case.Name);
        TGlobalSetting* Setting = RegisterIntegerSetting("Number", Section, 0, false);
        Setting->SetString(Case.Setting);
        TSpinEdit Spin;
        Spin.SetLimits(Case.Min, Case.Max);
        TGlobalSettingControlCollection Controls;
        Controls.BindSpinEdit("Number", Section, &Spin);
        Controls.LoadControls();
        EXPECT_EQ(Spin.Text().toStdString(), Case.Shown);
        Spin.SetText(QString::fromLatin1(Case.Typed));
        Controls.StoreControls();
        EXPECT_EQ(Setting->AsInteger(), Case.Stored);
    }
}

TEST(SettingControlsTest, EditsPassTheirTextAndRadioGroupsAndHotKeysStayInBounds) {
    // A number field bound by its text stores what it shows, whatever the
    // setting's type.
    TGlobalSetting* Number = RegisterIntegerSetting("TextNumber", Section, 2000, false);
    TSpinEdit Spin;
    Spin.SetLimits(100, 100000);
    QLabel Label;
    TGlobalSetting* Caption = RegisterStringSetting("Caption", Section, "Hello", false);
    TGlobalSettingControlCollection Controls;
    Controls.BindEdit("TextNumber", Section, &Spin);
    Controls.BindEdit("Caption", Section, &Label);
    Controls.LoadControls();
    EXPECT_EQ(Spin.Text(), QStringLiteral("2000"));
    EXPECT_EQ(Label.text(), QStringLiteral("Hello"));
    Spin.SetText(QStringLiteral("50"));
    Controls.StoreControls();
    EXPECT_EQ(Number->Value(), "50");
    EXPECT_EQ(Caption->Value(), "Hello");

    TGlobalSetting* Index = RegisterIntegerSetting("Index", Section, 7, false);
    TRadioGroup Group(QString(), {QStringLiteral("a"), QStringLiteral("b")});
    TGlobalSettingControlCollection Groups;
    Groups.BindRadioGroup("Index", Section, &Group);
    Groups.LoadControls();
    EXPECT_EQ(Group.ItemIndex(), 1);
    Index->SetInteger(-5);
    Groups.LoadControls();
    EXPECT_EQ(Group.ItemIndex(), -1);
    Groups.StoreControls();
    EXPECT_EQ(Index->AsInteger(), -1);

    // Shortcut codes the field cannot show, and keys the code cannot name.
    EXPECT_EQ(KeyFromShortCut(0).key(), Qt::Key_unknown);
    EXPECT_EQ(KeyFromShortCut(scCtrl | 0xFF).key(), Qt::Key_unknown);
    EXPECT_EQ(ShortCutFromKey(QKeyCombination(Qt::ControlModifier, Qt::Key_Eacute)), 0);
    for (int32_t Code : {int32_t('A'), scShift | '7', scCtrl | 0x2E, scAlt | scCtrl | 0x87}) {
        SCOPED_TRACE(Code);
        EXPECT_EQ(ShortCutFromKey(KeyFromShortCut(Code)), Code);
    }
}

TEST(SettingControlsTest, BindingRefusesUnknownSettingsAndOtherKinds) {
    RegisterBooleanSetting("Kind", Section, true, false);
    TGlobalSettingControlCollection Controls;
    QCheckBox Check;
    QRadioButton Radio;
    try {
        Controls.BindCheckBox("Nowhere", Section, &Check);
        FAIL() << "bound a setting the registry does not know";
    } catch (const Exception& Error) {
        EXPECT_STREQ(Error.what(), "Unable to locate global setting Nowhere | BindingTest");
    }
    EXPECT_EQ(Controls.Count(), 0);

    TCheckBoxGlobalSetting* Item = Controls.BindCheckBox("Kind", Section, &Check);
    // The same name again returns the same item; another kind is refused.
    EXPECT_EQ(Controls.BindCheckBox("Kind", Section, &Check), Item);
    EXPECT_THROW(Controls.BindRadioButton("Kind", Section, &Radio), EInvalidCast);
    // A control without the state or text its kind needs.
    QWidget Plain;
    QObject NoWidget;
    RegisterStringSetting("Text", Section, "", false);
    EXPECT_THROW(Controls.BindEdit("Text", Section, &Plain), EInvalidCast);
    EXPECT_THROW(Controls.BindCheckBox("Kind", Section, &NoWidget), EInvalidCast);
    EXPECT_EQ(Controls.Count(), 1);
}

TEST(SettingControlsTest, ControlsEnableRunsTheHandlersItsRulesName) {
    QWidget Parent;
    QLabel Label(&Parent);
    QCheckBox Check(&Parent);
    TRadioGroup Group(QString(), {QStringLiteral("a")}, &Parent);
    // No handlers: only the enabled states change.
    ControlsEnable({&Label, &Check, &Group}, false);
    EXPECT_FALSE(Label.isEnabled());
    EXPECT_FALSE(Check.isEnabled());
    EXPECT_FALSE(Group.isEnabled());

    QAction Action(nullptr);
    QComboBox Combo(&Parent);
    QLineEdit Edit(&Parent);
    QRadioButton Checked(&Parent), Unchecked(&Parent);
    Checked.setChecked(true);
    std::vector<QObject*> Ran;
    auto Record = [&Ran](QObject* Sender) { Ran.push_back(Sender); };
    TControlHandlers Handlers;
    Handlers.Change[&Combo] = Record;
    Handlers.Change[&Edit] = Record;
    Handlers.Click[&Group] = Record;
    Handlers.Click[&Checked] = Record;
    Handlers.Click[&Unchecked] = Record;
    Handlers.Click[&Check] = Record; // a check box is "any other control"
    ControlsEnable({&Action, &Combo, &Edit, &Group, &Checked, &Unchecked, &Check, &Label}, true,
                   &Handlers);
    EXPECT_EQ(Ran, (std::vector<QObject*>{&Combo, &Edit, &Group, &Checked}));
    for (QWidget* Widget : std::initializer_list<QWidget*>{&Combo, &Edit, &Group, &Checked,
                                                           &Unchecked, &Check, &Label})
        EXPECT_TRUE(Widget->isEnabled());

    // Not a control: the objects before it have changed already.
    QTimer NotAControl;
    Action.setEnabled(true);
    try {
        ControlsEnable({&Action, &NotAControl, &Label}, false);
        FAIL() << "took a timer for a control";
    } catch (const Exception& Error) {
        EXPECT_STREQ(Error.what(), "Encountered unknown control type [QTimer] in ControlsEnable");
    }
    EXPECT_FALSE(Action.isEnabled());
    EXPECT_TRUE(Label.isEnabled());
}

} // namespace
