// The add-system dialog and the about box offscreen: what the dialog lets
// through to the stored open systems, the port limits, OK and Cancel; the
// about box's version and titles.
#include "views/AboutBox.h"
#include "views/AddSystemDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace tessaline::test {
namespace {

TEST(AddSystemDialog, RefusesTheSeparatorsOfTheStoredSystemsAndWaitsForNameAndHost) {
    TfrmAddSystem Dialog;
    EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Add System"));
    // The port starts at 16410, and OK stays off until a name and a host are entered.
    EXPECT_EQ(Dialog.PortField()->value(), 16410);
    EXPECT_EQ(Dialog.PasswordField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(Dialog.OkButton()->isEnabled());
    EXPECT_TRUE(Dialog.OkButton()->isDefault());

    struct TCase {
        const char* Field;
        QLineEdit* Edit;
        const char* Typed;
        const char* Kept;
    };
    const TCase Cases[] = {
        {"name", Dialog.NameField(), "Lab;1|x", "Lab1x"},
        {"host", Dialog.HostField(), "10.0.0.5;|", "10.0.0.5"},
        {"user", Dialog.UserNameField(), "ad;min|", "admin"},
        // The password is the entry's last field: ";" cannot cut it short.
        {"password", Dialog.PasswordField(), "se;cr|et", "se;cret"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Field);
        // Typed key by key, so the filter is applied to each character as it goes in.
        QTest::keyClicks(Case.Edit, QString::fromLatin1(Case.Typed));
        EXPECT_EQ(Case.Edit->text(), QString::fromLatin1(Case.Kept));
    }
    EXPECT_TRUE(Dialog.OkButton()->isEnabled());
    // The entry holds what the fields kept, with the port left at its default.
    const TAddSystemEntry Entry = Dialog.Entry();
    EXPECT_EQ(Entry.Name, "Lab1x");
    EXPECT_EQ(Entry.Host, "10.0.0.5");
    EXPECT_EQ(Entry.Port, 16410);
    EXPECT_EQ(Entry.UserName, "admin");
    EXPECT_EQ(Entry.Password, "se;cret");

    // A name or host of blanks only is no name or host.
    for (QLineEdit* Edit : {Dialog.NameField(), Dialog.HostField()}) {
        SCOPED_TRACE(Edit->objectName().toStdString());
        const QString Kept = Edit->text();
        Edit->setText(QStringLiteral("   "));
        EXPECT_FALSE(Dialog.OkButton()->isEnabled());
        // The click on the disabled button does nothing, so the dialog's result stays Rejected.
        QTest::mouseClick(Dialog.OkButton(), Qt::LeftButton);
        EXPECT_EQ(Dialog.result(), QDialog::Rejected);
        // Surrounding blanks still count as a name or host: OK comes back, and Entry keeps the
        // trimmed text.
        Edit->setText(QStringLiteral(" ") + Kept + QStringLiteral(" "));
        EXPECT_TRUE(Dialog.OkButton()->isEnabled());
    }
    EXPECT_EQ(Dialog.Entry().Name, "Lab1x");
}

TEST(AddSystemDialog, APortOutsideItsRangeBecomesTheNearerLimit) {
    struct TCase {
        const char* Typed;
        int Value;
    };
    // The range runs from 1 to 65535: 70000 becomes 65535 and 0 becomes 1, while values inside it
    // stay.
    const TCase Cases[] = {{"70000", 65535}, {"0", 1}, {"8080", 8080}, {"65535", 65535}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Typed);
        TfrmAddSystem Dialog;
        // Shown and active, so the focus moves below take effect.
        Dialog.show();
        Dialog.activateWindow();
        QSpinBox* Port = Dialog.PortField();
        Port->setFocus();
        Port->selectAll();
        QTest::keyClicks(Port, QString::fromLatin1(Case.Typed));
        // Leaving the field cuts the value back.
        Dialog.NameField()->setFocus();
        QApplication::processEvents();
        // Commits the typed text to the value before it is read.
        Port->interpretText();
        EXPECT_EQ(Port->value(), Case.Value);
    }
    // Accepting with the field still focused counts the limit too.
    TfrmAddSystem Dialog;
    // The entry's fields in order: name, host, port, user, password.
    Dialog.SetEntry({"Lab", "lab.example", 16410, "u", "p"});
    Dialog.PortField()->selectAll();
    QTest::keyClicks(Dialog.PortField(), QStringLiteral("99999"));
    // Accepting commits the focused field's 99999, cut to 65535, before the entry is read.
    QTest::mouseClick(Dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Dialog.Entry().Port, 65535);
}

TEST(AddSystemDialog, EscapeCancels) {
    TfrmAddSystem Dialog;
    Dialog.SetEntry({"Lab", "lab.example", 16410, "u", "p"});
    Dialog.show();
    // Escape rejects the dialog and closes it.
    QTest::keyClick(&Dialog, Qt::Key_Escape);
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(Dialog.isVisible());
}

TEST(AboutBox, ShowsTheBuildsVersionAndTheApplicationsTitle) {
    TfrmHelpAbout Box;
    // The expected version comes from the build's definition.
    EXPECT_EQ(TfrmHelpAbout::ProgramVersion(), QStringLiteral(TESSALINE_EXPECTED_VERSION));
    EXPECT_EQ(Box.VersionLabel()->text(),
              QStringLiteral("Version: ") + QStringLiteral(TESSALINE_EXPECTED_VERSION));
    EXPECT_EQ(Box.windowTitle(), QStringLiteral("Help About: Tessaline"));
    EXPECT_EQ(Box.TitleLabel()->text(), QStringLiteral("Tessaline"));
    // Says what the program is, in a few lines rather than an empty area.
    EXPECT_NE(Box.TextArea()->toPlainText().indexOf(QStringLiteral("voice ports")), -1);
    // The text area is at most six lines tall and scrolls instead.
    EXPECT_LE(Box.TextArea()->maximumHeight(), Box.fontMetrics().lineSpacing() * 6);
    EXPECT_EQ(Box.TextArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(Box.IconLabel()->pixmap().isNull());
    EXPECT_TRUE(Box.OkButton()->isDefault());
    Box.show();
    QTest::mouseClick(Box.OkButton(), Qt::LeftButton);
    EXPECT_EQ(Box.result(), QDialog::Accepted);
}

} // namespace
} // namespace tessaline::test
