// The preferences dialog: its pages, the binding of its controls, the
// enabled states of its dependent controls, the number-field checks, the
// folder browser and the language and skin changes.
#include "views/settings/GlobalSettingsForm.h"

#include "appcore/Translations.h"
#include "platform/Translatable.h"
#include "settings/SettingsCatalogue.h"
#include "views/settings/HistoryPreferencesPage.h"
#include "views/settings/SettingControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tessaline {

// Builds and runs the preferences dialog. CreateControls lays out one page per tree entry,
// Retranslate fills every caption through the host, and FillLanguages and FillSkins fill the two
// lists. BindControls then ties each control to a global setting, and LoadControls shows the
// stored values. The toggle and list handlers are connected only after loading, then run once so
// that dependent controls start with the right enabled state. Number fields are checked when the
// focus leaves them and again on OK, which stores the history page, then the collection, then
// accepts. A language change is applied and kept at once; a skin is loaded at once, but its
// setting is written only on OK.
QString TPreferencesHost::Translate(const char* Source) {
    return QString::fromUtf8(Source);
}

// With this default, FillLanguages lists only the built-in language and the system-default entry.
std::vector<std::string> TPreferencesHost::LanguageCodes() {
    return {};
}

void TPreferencesHost::ChangeLanguage(const std::string&) {}

std::vector<std::string> TPreferencesHost::SkinNames() {
    return {};
}

void TPreferencesHost::LoadSkin(const std::string&) {}

void TPreferencesHost::SetSkinsActive(bool) {}

std::optional<QString> TPreferencesHost::ChooseFolder(QWidget* Parent, const QString& Caption,
                                                      const QString& Start) {
    // Qt's folder dialog returns an empty string when the user cancels; that case becomes nullopt,
    // so callers never receive an empty folder.
    const QString Folder = QFileDialog::getExistingDirectory(Parent, Caption, Start);
    if (Folder.isEmpty())
        return std::nullopt;
    return Folder;
}

void TPreferencesHost::ShowError(QWidget* Parent, const QString& Text) {
    // The title goes through the virtual Translate, so a host that overrides Translate also
    // translates this box. exec blocks until the user acknowledges the message.
    QMessageBox Box(QMessageBox::Critical, Translate("Tessaline"), Text, QMessageBox::Ok, Parent);
    Box.exec();
}

namespace {

// The pages, in the order of the tree's entries.
// Translated where they are shown; the marks put them into the catalogue.
constexpr const char* PageNames[] = {Translatable("Logging"), Translatable("Prompts and Audio"),
                                     Translatable("Display"), Translatable("Local Server"),
                                     Translatable("History")};
// These are parallel to PageNames. Retranslate indexes both arrays and FHeadings by the same I, so
// the two arrays and the AddPage calls in CreateControls must keep the same count and order.
constexpr const char* PageHeadings[] = {
    Translatable("Logging Settings"), Translatable("Prompt and Audio Settings"),
    Translatable("Display Settings"), Translatable("Local Server Settings"),
    Translatable("History Settings")};

constexpr const char* FeedSenderNote = Translatable(
    "The local server's UDP trace feed is taken only from sockets of the account the server runs "
    "as. Datagrams from other accounts are always dropped; turn this on only where the sender of "
    "the feed cannot be identified on this machine. It takes effect when the local system is "
    "started again.");

constexpr const char* UseTextNote = Translatable(
    "(NOTE: Enabling \"prompt names to text\" will automatically enable the phrase server traces "
    "to capture the prompt names.");

// The language list's entry for the system's own language.
constexpr const char* SystemDefaultEntry = Translatable("(System Default)");

// A stable sort keeps names that differ only by case, such as "Dark" and "dark", in the order the
// host gave them.
void SortCaseInsensitive(QStringList& List) {
    std::stable_sort(List.begin(), List.end(), [](const QString& A, const QString& B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
}

// Restores a flag however the scope is left.
class TFlagRestore {
public:
    // The destructor writes Value, not the flag's earlier value, and the caller sets the flag
    // itself after making the guard. The flag is held by reference, so it must outlive the guard;
    // here it is always a member of the dialog.
    TFlagRestore(bool& Flag, bool Value) : FFlag(Flag), FValue(Value) {}
    ~TFlagRestore() { FFlag = FValue; }
    TFlagRestore(const TFlagRestore&) = delete;
    TFlagRestore& operator=(const TFlagRestore&) = delete;

private:
    bool& FFlag;
    bool FValue;
};

} // namespace

TfrmGlobalSettings::TfrmGlobalSettings(TPreferencesHost& Host, QWidget* Parent)
    : QDialog(Parent), FHost(Host) {
    setObjectName(QStringLiteral("frmGlobalSettings"));
    // This stays false while the lists are filled, so cmbLanguagesChange ignores index changes
    // caused by filling rather than by the user.
    FLanguageListReady = false;
    // The order matters. Retranslate needs the controls, FHeadings and FLabels. The lists must be
    // filled before BindControls and LoadControls, so that the saved language and skin can be
    // selected among their entries.
    CreateControls();
    Retranslate();
    FillLanguages();
    FillSkins();
    BindControls();
    // Lists whose setting is not among their entries take their first entry,
    // and the setting with it, whatever button closes the dialog.
    FControls->LoadControls();

    // Connected only now: loading the controls is not the user changing them.
    connect(chbPRMUseText, &QCheckBox::toggled, this, [this] { chbPRMUseTextClick(); });
    connect(chbPRMShowText, &QCheckBox::toggled, this, [this] { chbPRMShowTextClick(); });
    connect(chbSkinsEnabled, &QCheckBox::toggled, this, [this] { chbSkinsEnabledClick(); });
    connect(cmbCurrentSkin, &QComboBox::currentIndexChanged, this,
            [this] { cmbCurrentSkinChange(); });
    connect(cmbLanguages, &QComboBox::currentIndexChanged, this, [this] { cmbLanguagesChange(); });

    // Running the handlers once makes the enabled states match the loaded values.
    // chbSkinsEnabledClick also passes the loaded skins state to the host.
    chbPRMUseTextClick();
    chbPRMShowTextClick();
    chbSkinsEnabledClick();
    // The page is also set directly, because setCurrentItem emits no signal when item 0 is already
    // current.
    trvSettings->setCurrentItem(trvSettings->topLevelItem(0));
    trvSettingsChange(0);
}

TfrmGlobalSettings::~TfrmGlobalSettings() = default;

void TfrmGlobalSettings::CreateControls() {
    // Room for a log folder's path beside the longest labels.
    resize(820, 340);
    auto* Outer = new QVBoxLayout(this);
    auto* Body = new QHBoxLayout;
    Outer->addLayout(Body, 1);

    // The tree has one blank item per page name; Retranslate gives the items their text.
    trvSettings = new QTreeWidget(this);
    trvSettings->setHeaderHidden(true);
    trvSettings->setRootIsDecorated(false);
    trvSettings->setFixedWidth(140);
    for (size_t I = 0; I < std::size(PageNames); ++I)
        trvSettings->addTopLevelItem(new QTreeWidgetItem);
    Body->addWidget(trvSettings);
    pgcSettings = new QStackedWidget(this);
    Body->addWidget(pgcSettings, 1);

    // Each page gets a bold heading, which is appended to FHeadings in page order. The returned
    // layout's parentWidget is the page itself, which is how the sections below reach their page.
    auto AddPage = [this]() {
        auto* Page = new QWidget(pgcSettings);
        auto* Layout = new QVBoxLayout(Page);
        auto* Heading = new QLabel(Page);
        QFont Bold = Heading->font();
        Bold.setBold(true);
        Heading->setFont(Bold);
        Layout->addWidget(Heading);
        FHeadings.push_back(Heading);
        pgcSettings->addWidget(Page);
        return Layout;
    };
    // The label keeps its untranslated caption in FLabels, so every Retranslate can set its text
    // again. The buddy lets the caption's & key move the focus into the field.
    auto AddLabel = [this](QWidget* Parent, const char* Caption, QWidget* Buddy) {
        auto* Label = new QLabel(Parent);
        Label->setBuddy(Buddy);
        FLabels.emplace_back(Label, Caption);
        return Label;
    };

    // Logging.
    QVBoxLayout* Logging = AddPage();
    QWidget* LoggingPage = Logging->parentWidget();
    auto* Form = new QFormLayout;
    speLOGWindowMax = new TSpinEdit(LoggingPage);
    speLOGWindowMax->setObjectName(QStringLiteral("speLOGWindowMax"));
    // The limits come from the class constants and are the same ones CheckRange reports. The
    // single step for this field is 100, and for the log file and calls fields it is 1000.
    speLOGWindowMax->SetLimits(WindowTracesMin, WindowTracesMax);
    speLOGWindowMax->setSingleStep(100);
    speLOGWindowLag = new TSpinEdit(LoggingPage);
    speLOGWindowLag->setObjectName(QStringLiteral("speLOGWindowLag"));
    speLOGWindowLag->SetLimits(WindowLagMin, WindowLagMax);
    speLOGFileMax = new TSpinEdit(LoggingPage);
    speLOGFileMax->setObjectName(QStringLiteral("speLOGFileMax"));
    speLOGFileMax->SetLimits(LogTracesMin, LogTracesMax);
    speLOGFileMax->setSingleStep(1000);
    speCallsMax = new TSpinEdit(LoggingPage);
    speCallsMax->setObjectName(QStringLiteral("speCallsMax"));
    speCallsMax->SetLimits(CallsMin, CallsMax);
    speCallsMax->setSingleStep(1000);
    Form->addRow(
        AddLabel(LoggingPage, Translatable("Maximum traces in trace &window:"), speLOGWindowMax),
        speLOGWindowMax);
    Form->addRow(AddLabel(LoggingPage, Translatable("Drop a window's &backlog older than (s):"),
                          speLOGWindowLag),
                 speLOGWindowLag);
    Form->addRow(AddLabel(LoggingPage, Translatable("Maximum traces in &log file:"), speLOGFileMax),
                 speLOGFileMax);
    Form->addRow(
        AddLabel(LoggingPage, Translatable("Maximum calls in the &calls view:"), speCallsMax),
        speCallsMax);
    auto* PathRow = new QHBoxLayout;
    edtLOGPath = new QLineEdit(LoggingPage);
    edtLOGPath->setObjectName(QStringLiteral("edtLOGPath"));
    // A folder's path is read whole, not a few letters of its end.
    edtLOGPath->setMinimumWidth(edtLOGPath->fontMetrics().averageCharWidth() * 56);
    btnLOGBrowse = new QPushButton(LoggingPage);
    // Without auto-default, focusing Browse does not take over Enter, so Enter still presses OK,
    // the dialog's default button.
    btnLOGBrowse->setAutoDefault(false);
    PathRow->addWidget(edtLOGPath, 1);
    PathRow->addWidget(btnLOGBrowse);
    Form->addRow(AddLabel(LoggingPage, Translatable("Log File &Path:"), edtLOGPath), PathRow);
    chbLOGSystemName = new QCheckBox(LoggingPage);
    chbLOGSystemName->setObjectName(QStringLiteral("chbLOGSystemName"));
    Form->addRow(chbLOGSystemName);
    Logging->addLayout(Form);
    Logging->addStretch(1);
    // Every number field reports losing the focus to FieldLeft. Any edit clears FToldField for
    // that field, so the next OK tells the user about the range error again.
    for (TSpinEdit* Field : {speLOGWindowMax, speLOGWindowLag, speLOGFileMax, speCallsMax}) {
        Field->OnExit = [this](TSpinEdit* Sender, Qt::FocusReason Reason) {
            FieldLeft(Sender, Reason);
        };
        connect(Field, &QSpinBox::textChanged, this, [this, Field] {
            if (FToldField == Field)
                FToldField = nullptr;
        });
    }
    connect(btnLOGBrowse, &QPushButton::clicked, this, [this] { btnLOGBrowseClick(); });

    // Prompts and audio.
    QVBoxLayout* Prompts = AddPage();
    QWidget* PromptsPage = Prompts->parentWidget();
    chbPRMUseText = new QCheckBox(PromptsPage);
    Label2 = new QLabel(PromptsPage);
    Label2->setWordWrap(true);
    // The group has two blank buttons. Retranslate sets the texts of Button(0) and Button(1), so
    // it must keep exactly two.
    rdgPRMLoad = new TRadioGroup(QString(), {QString(), QString()}, PromptsPage);
    chbPRMShowText = new QCheckBox(PromptsPage);
    chbPRMReplaceText = new QCheckBox(PromptsPage);
    Prompts->addWidget(chbPRMUseText);
    Prompts->addWidget(Label2);
    Prompts->addWidget(rdgPRMLoad);
    Prompts->addWidget(chbPRMShowText);
    // The 20-pixel indent shows that this box depends on "Show text" above it.
    auto* Indented = new QHBoxLayout;
    Indented->addSpacing(20);
    Indented->addWidget(chbPRMReplaceText);
    Prompts->addLayout(Indented);
    Prompts->addStretch(1);

    // Display.
    QVBoxLayout* Display = AddPage();
    QWidget* DisplayPage = Display->parentWidget();
    chbDISTimestamps = new QCheckBox(DisplayPage);
    chbDISSeparateCalls = new QCheckBox(DisplayPage);
    chbDISRealtime = new QCheckBox(DisplayPage);
    cmbLanguages = new QComboBox(DisplayPage);
    lblLanguages = AddLabel(DisplayPage, Translatable("&Language:"), cmbLanguages);
    chbSkinsEnabled = new QCheckBox(DisplayPage);
    cmbCurrentSkin = new QComboBox(DisplayPage);
    edtDISHighlight = new QLineEdit(DisplayPage);
    edtDISHighlight->setObjectName(QStringLiteral("edtDISHighlight"));
    // The placeholder is a literal example of the rule format and is not translated.
    edtDISHighlight->setPlaceholderText(QStringLiteral("Transfer=#c8f7c5; Error=#ffc8c8"));
    lblDISHighlight =
        AddLabel(DisplayPage, Translatable("&Highlight in trace windows:"), edtDISHighlight);
    // The meanings of a call's codes are the site's own: the operator names them.
    edtDISReasonNames = new QLineEdit(DisplayPage);
    edtDISReasonNames->setObjectName(QStringLiteral("edtDISReasonNames"));
    lblDISReasonNames = AddLabel(DisplayPage, Translatable("&Reason meanings:"), edtDISReasonNames);
    edtDISOriginNames = new QLineEdit(DisplayPage);
    edtDISOriginNames->setObjectName(QStringLiteral("edtDISOriginNames"));
    lblDISOriginNames = AddLabel(DisplayPage, Translatable("Or&igin meanings:"), edtDISOriginNames);
    lblCurrentSkin = AddLabel(DisplayPage, Translatable("&Current Skin:"), cmbCurrentSkin);
    Display->addWidget(chbDISTimestamps);
    Display->addWidget(chbDISSeparateCalls);
    Display->addWidget(chbDISRealtime);
    // A checkbox row spans both columns; the other rows pair a label with its field.
    auto* Lists = new QFormLayout;
    Lists->addRow(lblLanguages, cmbLanguages);
    Lists->addRow(chbSkinsEnabled);
    Lists->addRow(lblCurrentSkin, cmbCurrentSkin);
    Lists->addRow(lblDISHighlight, edtDISHighlight);
    Lists->addRow(lblDISReasonNames, edtDISReasonNames);
    Lists->addRow(lblDISOriginNames, edtDISOriginNames);
    Display->addLayout(Lists);
    Display->addStretch(1);

    // Local server.
    QVBoxLayout* Local = AddPage();
    QWidget* LocalPage = Local->parentWidget();
    chbFEDAcceptUnidentified = new QCheckBox(LocalPage);
    chbFEDAcceptUnidentified->setObjectName(QStringLiteral("chbFEDAcceptUnidentified"));
    lblFEDNote = new QLabel(LocalPage);
    lblFEDNote->setWordWrap(true);
    Local->addWidget(chbFEDAcceptUnidentified);
    Local->addWidget(lblFEDNote);
    Local->addStretch(1);

    // History.
    QVBoxLayout* History = AddPage();
    // The history page builds its own controls. The dialog calls its Bind, Store and Retranslate.
    HistoryPage = new THistoryPreferencesPage(History->parentWidget());
    History->addWidget(HistoryPage);
    History->addStretch(1);

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    btnOK = new QPushButton(this);
    // btnOK is the default button, and Cancel gets no auto-default, so Enter presses OK from any
    // field.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setAutoDefault(false);
    Buttons->addWidget(btnOK);
    Buttons->addWidget(btnCancel);
    Outer->addLayout(Buttons);

    // The signal passes null when no item is current. The item's top-level index is the page
    // number.
    connect(trvSettings, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Item) {
        if (Item)
            trvSettingsChange(trvSettings->indexOfTopLevelItem(Item));
    });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmGlobalSettings::Retranslate() {
    // Every text goes through the host, so the dialog shows whatever language the host has made
    // current.
    auto T = [this](const char* Source) { return FHost.Translate(Source); };
    setWindowTitle(T("Settings"));
    // This assumes FHeadings holds one heading per page name, which the five AddPage calls
    // provide.
    for (size_t I = 0; I < std::size(PageNames); ++I) {
        trvSettings->topLevelItem(int(I))->setText(0, T(PageNames[I]));
        FHeadings[I]->setText(T(PageHeadings[I]));
    }
    for (const auto& [Label, Caption] : FLabels)
        Label->setText(T(Caption));
    btnLOGBrowse->setText(T("&Browse..."));
    chbPRMUseText->setText(T("Convert prompt names into text"));
    Label2->setText(T(UseTextNote));
    rdgPRMLoad->setTitle(T("Load prompt text..."));
    rdgPRMLoad->Button(0)->setText(T("Manually via right-click in the system list"));
    rdgPRMLoad->Button(1)->setText(T("Automatically when the system is started"));
    chbPRMShowText->setText(T("Show text of prompt when a prompt is played"));
    chbPRMReplaceText->setText(T("When text is available, don't show the prompt file"));
    chbDISTimestamps->setText(T("Show timestamps for each message"));
    chbDISSeparateCalls->setText(T("Separate individual calls from each other"));
    chbDISRealtime->setText(T("Display realtime information in the port list"));
    chbSkinsEnabled->setText(T("Enable &Skins"));
    chbLOGSystemName->setText(T("Name the s&ystem first in every log line"));
    edtDISHighlight->setToolTip(
        T("Lines that contain a text get its colour: text=colour, separated by semicolons"));
    // The reason and origin fields share one format, so they share one tooltip.
    const QString CodesFormat =
        T("What the codes of a call mean at this site: code=meaning, separated by "
          "semicolons (2=No answer; 3=Busy)");
    edtDISReasonNames->setToolTip(CodesFormat);
    edtDISOriginNames->setToolTip(CodesFormat);
    chbFEDAcceptUnidentified->setText(T("&Accept a trace feed whose sender cannot be identified"));
    lblFEDNote->setText(T(FeedSenderNote));
    // The lambda converts to the std::function the history page takes, so its texts use the same
    // host.
    HistoryPage->Retranslate(T);
    btnOK->setText(T("&OK"));
    btnCancel->setText(T("&Cancel"));
    // The system-default entry is said in the language just chosen.
    const int Default = cmbLanguages->findData(QString::fromLatin1(SystemDefaultEntry));
    if (Default >= 0)
        cmbLanguages->setItemText(Default, T(SystemDefaultEntry));
}

void TfrmGlobalSettings::changeEvent(QEvent* Event) {
    // btnCancel is the last control CreateControls makes, so a non-null btnCancel means every
    // control Retranslate touches exists. A language change that arrives before then is ignored.
    QDialog::changeEvent(Event);
    if (Event->type() == QEvent::LanguageChange && btnCancel != nullptr)
        Retranslate();
}

namespace {

// A language as its speakers name it ("Deutsch" for "de"); the code itself
// when the name is not known.
QString LanguageName(const QString& Code) {
    // A code QLocale cannot parse gives the C language, which leads to an empty name and the code
    // itself. For example, "de" gives "Deutsch".
    const QLocale Locale(Code);
    QString Name = Locale.language() == QLocale::C ? QString() : Locale.nativeLanguageName();
    if (Name.isEmpty())
        return Code;
    // Name is not empty here, so index 0 exists. "français" becomes "Français".
    Name[0] = Name[0].toUpper();
    return Name;
}

} // namespace

void TfrmGlobalSettings::FillLanguages() {
    // This is cleared so that the index changes from clear and addItem below are ignored by
    // cmbLanguagesChange.
    FLanguageListReady = false;
    // Each entry shows a name and carries what the "Language" setting keeps:
    // the code, or the system-default entry's English text.
    // English, the program's own texts, is there without a catalogue and is
    // named the same in every language.
    QList<std::pair<QString, QString>> Entries{
        {QString::fromLatin1(BuiltInLanguageName), QString::fromLatin1(BuiltInLanguage)}};
    // The built-in language is already the first entry, so its code is skipped if the host lists
    // it too.
    for (const std::string& Code : FHost.LanguageCodes()) {
        if (Code == BuiltInLanguage)
            continue;
        const QString Value = SettingDisplayText(Code);
        Entries.append({LanguageName(Value), Value});
    }
    // The entry is shown translated but carries the English text as its data, which Retranslate
    // looks up again later.
    Entries.append({FHost.Translate(SystemDefaultEntry), QString::fromLatin1(SystemDefaultEntry)});
    // Entries are sorted by shown name, ignoring case. The system-default entry therefore sorts
    // among the languages by its translated text.
    std::stable_sort(Entries.begin(), Entries.end(), [](const auto& A, const auto& B) {
        return A.first.compare(B.first, Qt::CaseInsensitive) < 0;
    });
    cmbLanguages->clear();
    // Only the first entry with a given value is added, so a code the host lists twice appears
    // once.
    for (const auto& [Text, Value] : Entries)
        if (cmbLanguages->findData(Value) < 0)
            cmbLanguages->addItem(Text, Value);
    FLanguageListReady = true;
}

void TfrmGlobalSettings::FillSkins() {
    QStringList Names;
    for (const std::string& Name : FHost.SkinNames())
        Names << SettingDisplayText(Name);
    SortCaseInsensitive(Names);
    cmbCurrentSkin->clear();
    cmbCurrentSkin->addItems(Names);
    // If the saved skin is not among the names, the list keeps the first entry that addItems
    // selected, and LoadControls decides from there.
    const int Saved =
        cmbCurrentSkin->findText(SettingDisplayText(ReadStringSetting("Skin", "Display", "")));
    if (Saved >= 0)
        cmbCurrentSkin->setCurrentIndex(Saved);
}

// A fresh collection is made. Each Bind call looks up its setting, and a missing one raises an
// error, as the header says, so the dialog is never built half-bound.
void TfrmGlobalSettings::BindControls() {
    FControls = std::make_unique<TGlobalSettingControlCollection>();
    TGlobalSettingControlCollection& C = *FControls;
    // The number fields are bound by their text, as the settings keep them.
    C.BindEdit("MaxLogTraces", "Logging", speLOGFileMax);
    C.BindEdit("MaxWindowsTraces", "Logging", speLOGWindowMax);
    C.BindEdit("MaxCalls", "Calls", speCallsMax);
    C.BindEdit("WindowLagLimit", "Display", speLOGWindowLag);
    C.BindEdit("LogFilePath", "Logging", edtLOGPath);
    C.BindCheckBox("LogSystemName", "Logging", chbLOGSystemName);
    C.BindCheckBox("UseText", "Prompts", chbPRMUseText);
    C.BindRadioGroup("AutoLoad", "Prompts", rdgPRMLoad);
    C.BindCheckBox("ShowText", "Prompts", chbPRMShowText);
    C.BindCheckBox("ReplaceText", "Prompts", chbPRMReplaceText);
    C.BindCheckBox("DisplayTimestamps", "Display", chbDISTimestamps);
    C.BindCheckBox("SeparateCalls", "Display", chbDISSeparateCalls);
    C.BindEdit("HighlightRules", "Display", edtDISHighlight);
    C.BindEdit("ReasonNames", "Display", edtDISReasonNames);
    C.BindEdit("OriginNames", "Display", edtDISOriginNames);
    C.BindCheckBox("Realtime", "Display", chbDISRealtime);
    C.BindComboBox("Language", "Display", cmbLanguages);
    C.BindCheckBox("SkinsEnabled", "Display", chbSkinsEnabled);
    C.BindComboBox("Skin", "Display", cmbCurrentSkin);
    // The setting's name and section are shared constants rather than literals.
    C.BindCheckBox(AcceptUnidentifiedFeedName, AcceptUnidentifiedFeedSection,
                   chbFEDAcceptUnidentified);
    // The history controls join the same collection, so LoadControls and StoreControls cover them
    // as well.
    HistoryPage->Bind(C);
}

void TfrmGlobalSettings::trvSettingsChange(int Page) {
    // An index outside the pages, such as -1, leaves the page unchanged.
    if (Page >= 0 && Page < pgcSettings->count())
        pgcSettings->setCurrentIndex(Page);
}

bool TfrmGlobalSettings::CheckRange(TSpinEdit* Field) {
    if (Field->InRange())
        return true;
    {
        // The guard is made with false, and the flag is set to true. While the message box is open
        // and the focus moves back, FieldLeft then ignores the focus changes, and the flag goes
        // back to false even if ShowError throws.
        TFlagRestore Restore(FCheckingRange, false);
        FCheckingRange = true;
        // The limits replace the placeholders as plain text. For speLOGWindowMax this gives "Value
        // must be between 100 and 100000".
        QString Text = FHost.Translate("Value must be between %0:g and %1:g");
        Text.replace(QStringLiteral("%0:g"), QString::number(Field->MinValue()));
        Text.replace(QStringLiteral("%1:g"), QString::number(Field->MaxValue()));
        FHost.ShowError(this, Text);
        // The page of the field, then the field itself.
        trvSettings->setCurrentItem(trvSettings->topLevelItem(0));
        Field->setFocus(Qt::OtherFocusReason);
        Field->selectAll();
    }
    // Once the field is recorded, btnOKClick only refocuses it until its text changes, rather than
    // showing the same message again.
    FToldField = Field;
    return false;
}

void TfrmGlobalSettings::FieldLeft(TSpinEdit* Field, Qt::FocusReason Reason) {
    // Another window taking the focus (a message box, a menu, another
    // program) is not the user leaving the field; nor is Cancel.
    if (FCheckingRange || Reason == Qt::ActiveWindowFocusReason || Reason == Qt::PopupFocusReason ||
        QApplication::focusWidget() == btnCancel || !isVisible())
        return;
    // The result is not needed here, because CheckRange has already put the focus back into the
    // field.
    CheckRange(Field);
}

// The fields are checked in list order, and the first one out of range stops OK. If the user was
// already told about that field, it is only refocused; otherwise CheckRange tells the user and
// records the field.
void TfrmGlobalSettings::btnOKClick() {
    // A number outside its limits never reaches its setting: the user is
    // told (once) and stays in the field.
    for (TSpinEdit* Field : {speLOGWindowMax, speLOGWindowLag, speLOGFileMax, speCallsMax}) {
        if (Field->InRange())
            continue;
        if (FToldField == Field) {
            trvSettings->setCurrentItem(trvSettings->topLevelItem(0));
            Field->setFocus(Qt::OtherFocusReason);
            Field->selectAll();
        } else {
            CheckRange(Field);
        }
        return;
    }
    // The settings keep the number in plain decimal.
    for (TSpinEdit* Field : {speLOGWindowMax, speLOGWindowLag, speLOGFileMax, speCallsMax})
        Field->SetText(QString::number(*Field->Number()));
    // The history page clamps its number fields and writes the Location setting here. This must
    // come before StoreControls, so that the collection stores the clamped values.
    HistoryPage->Store();
    FControls->StoreControls();
    accept();
}

void TfrmGlobalSettings::btnCancelClick() {
    reject();
}

void TfrmGlobalSettings::btnLOGBrowseClick() {
    // A modal browser on this thread; a cancelled one leaves the field alone.
    const std::optional<QString> Chosen =
        FHost.ChooseFolder(this, FHost.Translate("Log File Directory"), edtLOGPath->text());
    if (Chosen)
        edtLOGPath->setText(*Chosen);
}

void TfrmGlobalSettings::chbPRMUseTextClick() {
    // When UseText is off, the load choice and both text boxes are disabled.
    ControlsEnable({rdgPRMLoad, chbPRMShowText, chbPRMReplaceText}, chbPRMUseText->isChecked());
    // The "don't show the prompt file" box follows "Show text" at once, not
    // only after that box's next click.
    chbPRMShowTextClick();
}

void TfrmGlobalSettings::chbPRMShowTextClick() {
    // isEnabled is tested as well as isChecked, so "Replace text" stays disabled while UseText is
    // off, even when "Show text" is checked.
    ControlsEnable({chbPRMReplaceText}, chbPRMShowText->isEnabled() && chbPRMShowText->isChecked());
}

void TfrmGlobalSettings::chbSkinsEnabledClick() {
    const bool Enabled = chbSkinsEnabled->isChecked();
    // The list's change handler applies the chosen skin when skins are on.
    TControlHandlers Handlers;
    // The handler map is keyed by control, so only the skin list gets a change handler in
    // ControlsEnable.
    Handlers.Change[cmbCurrentSkin] = [this](QObject*) { cmbCurrentSkinChange(); };
    ControlsEnable({lblCurrentSkin, cmbCurrentSkin}, Enabled, &Handlers);
    // The host is told the state each time, including the first run from the constructor.
    FHost.SetSkinsActive(Enabled);
}

void TfrmGlobalSettings::cmbCurrentSkinChange() {
    // The "Skin" setting itself changes only on OK.
    if (chbSkinsEnabled->isChecked() && cmbCurrentSkin->currentIndex() >= 0)
        FHost.LoadSkin(SettingDataText(cmbCurrentSkin->currentText()));
}

void TfrmGlobalSettings::cmbLanguagesChange() {
    // The flag also blocks re-entry while the host changes the language and the dialog
    // retranslates. TFlagRestore sets it back to true however this method ends.
    if (!FLanguageListReady)
        return;
    TFlagRestore Restore(FLanguageListReady, true);
    FLanguageListReady = false;
    // The entry's data is read, not its text, so the value kept is the code or the English
    // system-default text, whatever language is shown.
    const std::string Language = SettingDataText(cmbLanguages->currentData().toString());
    FHost.ChangeLanguage(Language);
    Retranslate();
    // The language is kept at once, not only on OK.
    if (TGlobalSettingItem* Item = FControls->FindItem("Language", "Display", false))
        Item->Setting->SetString(Language);
}

} // namespace tessaline
