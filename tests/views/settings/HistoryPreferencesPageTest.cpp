// The preferences dialog's History page over the application's catalogue:
// it shows the history settings, keeps the password out of the location
// field, and OK writes them back whole; Cancel leaves them.
#include "views/settings/HistoryPreferencesPage.h"
#include "settings/SettingsCatalogue.h"
#include "views/settings/GlobalSettingsForm.h"
#include "views/settings/SettingControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tessaline;

namespace {

class HistoryPreferencesPageTest : public ::testing::Test {
protected:
    HistoryPreferencesPageTest() : Catalogue(Home.path().toStdString()) {
        ::unsetenv("TESSALINE_HISTORY");
    }

    QTemporaryDir Home;
    TSettingsCatalogue Catalogue;
    TPreferencesHost Host;
};

TEST_F(HistoryPreferencesPageTest, ShowsTheSettingsWithoutThePasswordAndOkWritesThemBack) {
    Catalogue.HistoryLocation->SetString("postgresql://op:s3cret@127.0.0.1:5433/history");
    Catalogue.HistoryMaxAgeDays->SetInteger(90);
    TfrmGlobalSettings Dialog(Host);
    THistoryPreferencesPage& Page = *Dialog.HistoryPage;
    const int Last = Dialog.trvSettings->topLevelItemCount() - 1;
    EXPECT_EQ(Dialog.trvSettings->topLevelItem(Last)->text(0), QStringLiteral("History"));
    Dialog.trvSettingsChange(Last);
    EXPECT_TRUE(Dialog.pgcSettings->currentWidget()->isAncestorOf(&Page));

    EXPECT_TRUE(Page.chbHSTRecording->isChecked());
    EXPECT_EQ(Page.edtHSTLocation->text(),
              QStringLiteral("postgresql://op@127.0.0.1:5433/history"));
    EXPECT_EQ(Page.edtHSTPassword->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(Page.edtHSTPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Page.speHSTMaxAge->Text(), QStringLiteral("90"));
    EXPECT_EQ(Page.speHSTMaxSize->Text(), QStringLiteral("2048")); // the default
    EXPECT_EQ(Page.lblHSTNote->text().indexOf(QStringLiteral("s3cret")), -1);

    Page.chbHSTRecording->setChecked(false);
    Page.edtHSTPassword->setText(QStringLiteral("n@w pass"));
    Page.speHSTMaxSize->SetText(QStringLiteral("99999999")); // past the limit: the limit
    Dialog.btnOKClick();
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(Catalogue.HistoryRecording->AsBoolean());
    EXPECT_EQ(Catalogue.HistoryLocation->AsString(),
              "postgresql://op:n%40w%20pass@127.0.0.1:5433/history");
    EXPECT_EQ(Catalogue.HistoryMaxAgeDays->AsInteger(), 90);
    EXPECT_EQ(Catalogue.HistoryMaxSizeMB->AsInteger(), THistoryPreferencesPage::MaxSizeMBLimit);
}

TEST_F(HistoryPreferencesPageTest, CancelKeepsTheSettingsAndTheEnvironmentIsNamed) {
    ::setenv("TESSALINE_HISTORY", "postgresql://op:s3cret@127.0.0.1/site", 1);
    {
        TfrmGlobalSettings Dialog(Host);
        THistoryPreferencesPage& Page = *Dialog.HistoryPage;
        EXPECT_EQ(Page.edtHSTLocation->text(), QString());
        const QString Note = Page.lblHSTNote->text();
        EXPECT_NE(Note.indexOf(QStringLiteral("TESSALINE_HISTORY")), -1) << Note.toStdString();
        EXPECT_NE(Note.indexOf(QStringLiteral("127.0.0.1/site")), -1) << Note.toStdString();
        EXPECT_EQ(Note.indexOf(QStringLiteral("s3cret")), -1) << Note.toStdString();
        Page.edtHSTLocation->setText(QStringLiteral("sqlite:/tmp/elsewhere.sqlite"));
        Page.chbHSTRecording->setChecked(false);
        Dialog.btnCancelClick();
    }
    ::unsetenv("TESSALINE_HISTORY");
    EXPECT_EQ(Catalogue.HistoryLocation->AsString(), "");
    EXPECT_TRUE(Catalogue.HistoryRecording->AsBoolean());
}

} // namespace
