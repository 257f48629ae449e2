/*
 * A dialog that collects a new system's name, host, port, user name and password. The constructor
 * builds the form and validators, and wires OK so it is enabled only while the trimmed name and
 * host are both non-empty. SetEntry fills the fields and re-evaluates OK. Entry reads the fields
 * back, trimming only the name and host.
 */
#include "app/MainAddSystemForm.h"

#include "app/MainTranslate.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace tessaline {

TfrmAddSystemForm::TfrmAddSystemForm(QWidget* Parent)
    : QDialog(Parent), FName(new QLineEdit(this)), FHost(new QLineEdit(this)),
      FPort(new QSpinBox(this)), FUserName(new QLineEdit(this)), FPassword(new QLineEdit(this)) {
    setObjectName(QStringLiteral("frmAddSystem"));
    setWindowTitle(Tr("Add System"));
    FName->setObjectName(QStringLiteral("edtSystemName"));
    FHost->setObjectName(QStringLiteral("edtHost"));
    FPort->setObjectName(QStringLiteral("edtPort"));
    FUserName->setObjectName(QStringLiteral("edtUserName"));
    FPassword->setObjectName(QStringLiteral("edtPassword"));
    // Ports 1 to 65535; QSpinBox clamps any value outside this range, including a default of 0, to
    // the nearest bound.
    FPort->setRange(1, 65535);
    FPassword->setEchoMode(QLineEdit::Password);
    // The open systems are kept as "name;host;port;user;password|" entries, so
    // the separators cannot be typed where they would cut an entry short (the
    // password is the last field and may hold ";").
    auto* NoSeparators =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^;|]*")), this);
    auto* NoBar =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^|]*")), this);
    FName->setValidator(NoSeparators);
    FHost->setValidator(NoSeparators);
    FUserName->setValidator(NoSeparators);
    // The password may contain ";" because it is the last field, so only "|" is blocked there.
    FPassword->setValidator(NoBar);

    auto* Form = new QFormLayout(this);
    Form->addRow(Tr("System name:"), FName);
    Form->addRow(Tr("Host:"), FHost);
    Form->addRow(Tr("Port:"), FPort);
    Form->addRow(Tr("User name:"), FUserName);
    Form->addRow(Tr("Password:"), FPassword);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Form->addRow(Buttons);
    // FOk must be set before the textChanged connections and SetEntry, because UpdateOk uses it.
    FOk = Buttons->button(QDialogButtonBox::Ok);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A system needs a name and a host to be told apart and reached.
    connect(FName, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(FHost, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    // Sets the starting field values and the starting OK state.
    SetEntry(TAddSystemEntry{});
}

TAddSystemEntry TfrmAddSystemForm::Entry() const {
    TAddSystemEntry Entry;
    Entry.Name = DataText(FName->text().trimmed());
    Entry.Host = DataText(FHost->text().trimmed());
    Entry.Port = FPort->value();
    // The user name and password are kept exactly as typed, so leading and trailing spaces count.
    Entry.UserName = DataText(FUserName->text());
    Entry.Password = DataText(FPassword->text());
    return Entry;
}

void TfrmAddSystemForm::SetEntry(const TAddSystemEntry& Entry) {
    FName->setText(DisplayText(Entry.Name));
    FHost->setText(DisplayText(Entry.Host));
    FPort->setValue(Entry.Port);
    FUserName->setText(DisplayText(Entry.UserName));
    FPassword->setText(DisplayText(Entry.Password));
    UpdateOk();
}

void TfrmAddSystemForm::UpdateOk() {
    // A name of only spaces trims to empty, so OK stays disabled.
    FOk->setEnabled(!FName->text().trimmed().isEmpty() && !FHost->text().trimmed().isEmpty());
}

} // namespace tessaline
