/*
 * Builds the History page inside the preferences dialog. The dialog calls Bind while binding its
 * controls, Retranslate whenever it retranslates, and Store on OK before the collection stores its
 * settings. Recording, days and megabytes go through the control collection. The Location setting
 * is bypassed: it is split into location and password fields on Bind and joined again on Store.
 * Retranslate also notes when the TESSALINE_HISTORY environment variable overrides the location.
 */
#include "views/settings/HistoryPreferencesPage.h"

#include "appcore/ShellHistory.h"
#include "history/HistoryStore.h"
#include "platform/Exception.h"
#include "platform/Translatable.h"
#include "settings/UtlGlobalSettings.h"
#include "views/settings/SettingControls.h"
#include "views/settings/UtlGlobalSettingControls.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace tessaline {

namespace {

constexpr const char* Section = "History";

// The setting is looked up on every call and must be a string setting; otherwise this throws.
TGlobalSetting& LocationSetting() {
    TGlobalSetting* Setting = FindGlobalSettingOfType("Location", Section, gstString);
    if (!Setting)
        throw Exception("Unable to locate global setting Location | History");
    return *Setting;
}

} // namespace

THistoryPreferencesPage::THistoryPreferencesPage(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("HistoryPage"));
    auto* Layout = new QVBoxLayout(this);
    // There are no margins, because the page sits inside a dialog page that already has its own.
    Layout->setContentsMargins(0, 0, 0, 0);
    chbHSTRecording = new QCheckBox(this);
    chbHSTRecording->setObjectName(QStringLiteral("chbHSTRecording"));
    Layout->addWidget(chbHSTRecording);

    auto* Form = new QFormLayout;
    // Each label keeps its untranslated caption, so Retranslate can set it again.
    auto Row = [&](const char* Caption, QWidget* Field) {
        auto* Label = new QLabel(this);
        Label->setBuddy(Field);
        FLabels.emplace_back(Label, Caption);
        Form->addRow(Label, Field);
    };
    edtHSTLocation = new QLineEdit(this);
    edtHSTLocation->setObjectName(QStringLiteral("edtHSTLocation"));
    edtHSTPassword = new QLineEdit(this);
    edtHSTPassword->setObjectName(QStringLiteral("edtHSTPassword"));
    edtHSTPassword->setEchoMode(QLineEdit::Password);
    speHSTMaxAge = new TSpinEdit(this);
    speHSTMaxAge->setObjectName(QStringLiteral("speHSTMaxAge"));
    // Both fields run from 0, whose meaning the row captions give, up to the page's limit
    // constants.
    speHSTMaxAge->SetLimits(0, MaxAgeDaysLimit);
    speHSTMaxSize = new TSpinEdit(this);
    speHSTMaxSize->setObjectName(QStringLiteral("speHSTMaxSize"));
    speHSTMaxSize->SetLimits(0, MaxSizeMBLimit);
    speHSTMaxSize->setSingleStep(100);
    Row(Translatable("&Location:"), edtHSTLocation);
    Row(Translatable("Pass&word:"), edtHSTPassword);
    Row(Translatable("Keep &days (0: all):"), speHSTMaxAge);
    Row(Translatable("Keep &megabytes (0: no limit):"), speHSTMaxSize);
    Layout->addLayout(Form);

    lblHSTNote = new QLabel(this);
    lblHSTNote->setWordWrap(true);
    Layout->addWidget(lblHSTNote);
}

void THistoryPreferencesPage::Bind(TGlobalSettingControlCollection& Controls) {
    Controls.BindCheckBox("Recording", Section, chbHSTRecording);
    Controls.BindSpinEdit("MaxAgeDays", Section, speHSTMaxAge);
    Controls.BindSpinEdit("MaxSizeMB", Section, speHSTMaxSize);
    // The location and password are filled here directly, not by the collection, so the password
    // shows in its own masked field.
    const THistoryLocationParts Parts = SplitHistoryPassword(LocationSetting().AsString());
    edtHSTLocation->setText(QString::fromStdString(Parts.Location));
    edtHSTPassword->setText(QString::fromStdString(Parts.Password));
}

void THistoryPreferencesPage::Store() {
    // Out-of-range values are clamped quietly, with no message, and an empty field becomes 0. A
    // day count above MaxAgeDaysLimit is stored as MaxAgeDaysLimit.
    for (TSpinEdit* Field : {speHSTMaxAge, speHSTMaxSize})
        Field->SetText(QString::number(
            std::clamp(Field->Number().value_or(0), Field->MinValue(), Field->MaxValue())));
    // The location is trimmed of surrounding spaces; the password is kept exactly as typed.
    LocationSetting().SetString(JoinHistoryPassword(edtHSTLocation->text().trimmed().toStdString(),
                                                    edtHSTPassword->text().toStdString()));
}

void THistoryPreferencesPage::Retranslate(const std::function<QString(const char*)>& T) {
    chbHSTRecording->setText(T("&Record every port event in the call history"));
    for (const auto& [Label, Caption] : FLabels)
        Label->setText(T(Caption));
    edtHSTLocation->setPlaceholderText(T("History.sqlite in the data folder"));
    edtHSTPassword->setPlaceholderText(T("PostgreSQL only"));
    QString Note = T("The location is sqlite:FILE or a PostgreSQL connection "
                     "(postgresql://user@host:port/database). Several instances that name the same "
                     "database share one history.");
    // The environment wins over the field: say so, without its password.
    if (const char* Environment = std::getenv("TESSALINE_HISTORY"); Environment && *Environment)
        Note += QLatin1Char(' ') +
                T("TESSALINE_HISTORY is set and is used instead: %s")
                    .replace(QStringLiteral("%s"),
                             QString::fromStdString(HistoryLocationForDisplay(Environment)));
    lblHSTNote->setText(Note);
}

} // namespace tessaline
