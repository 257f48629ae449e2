// The add-system dialog; see AddSystemDialog.h for the contract.
#include "views/AddSystemDialog.h"

#include "views/ViewTexts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tessaline {

namespace {

// A port number outside 1..65535 may be typed; it is cut back to the nearer
// limit when the field loses the focus (or the dialog is accepted).
class TPortSpinBox final : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    // Blank text is Intermediate so the field can be emptied while typing. More than nine
    // characters is Invalid, which keeps toInt from overflowing (at most 999999999), and any
    // non-digit is Invalid. Digits in range are Acceptable; out of range they are Intermediate, so
    // 70000 may stand until fixup cuts it.
    QValidator::State validate(QString& Input, int& /*Pos*/) const override {
        const QString Text = Input.trimmed();
        if (Text.isEmpty())
            return QValidator::Intermediate;
        if (Text.size() > 9)
            return QValidator::Invalid;
        for (const QChar C : Text)
            if (!C.isDigit())
                return QValidator::Invalid;
        const int Value = Text.toInt();
        return Value >= minimum() && Value <= maximum() ? QValidator::Acceptable
                                                        : QValidator::Intermediate;
    }
    // Cuts a number to the range, so 70000 becomes 65535 and 0 becomes 1; text that is no number
    // gives back the current value.
    void fixup(QString& Input) const override {
        bool Ok = false;
        const int Value = Input.trimmed().toInt(&Ok);
        Input = QString::number(Ok ? std::clamp(Value, minimum(), maximum()) : value());
    }
};

// QRegularExpressionValidator matches the whole input, so with a pattern that excludes characters,
// any text holding one of them is refused, whether typed or pasted.
QRegularExpressionValidator* Refusing(const char* Pattern, QObject* Parent) {
    return new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(Pattern)),
                                           Parent);
}

// Typed text as 8-bit data (UTF-8), the way the rest of the program stores it.
std::string DataBytes(const QString& Text) {
    return Text.toStdString();
}

} // namespace

TfrmAddSystem::TfrmAddSystem(QWidget* Parent)
    : QDialog(Parent), FName(new QLineEdit(this)), FHost(new QLineEdit(this)),
      FPort(new TPortSpinBox(this)), FUserName(new QLineEdit(this)),
      FPassword(new QLineEdit(this)) {
    setObjectName(QStringLiteral("frmAddSystem"));
    setWindowTitle(Tr("Add System"));
    FName->setObjectName(QStringLiteral("edtName"));
    FHost->setObjectName(QStringLiteral("edtHost"));
    FPort->setObjectName(QStringLiteral("spePort"));
    FUserName->setObjectName(QStringLiteral("edtUserName"));
    FPassword->setObjectName(QStringLiteral("edtPassword"));
    FPort->setRange(1, 65535);
    // CorrectToNearestValue makes an out-of-range entry become the nearer limit when it is
    // committed, rather than going back to the last value.
    FPort->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    FPassword->setEchoMode(QLineEdit::Password);
    // Each pattern admits any text free of the bracketed characters, including the empty text.
    FName->setValidator(Refusing("[^;|]*", this));
    FHost->setValidator(Refusing("[^;|]*", this));
    FUserName->setValidator(Refusing("[^;|]*", this));
    FPassword->setValidator(Refusing("[^|]*", this));

    // QFormLayout makes each text a label whose buddy is its field, so the & letters move the
    // focus to that field.
    auto* Form = new QFormLayout(this);
    Form->addRow(Tr("System &Name:"), FName);
    Form->addRow(Tr("&Host Name or IP Address:"), FHost);
    Form->addRow(Tr("&Port Number:"), FPort);
    Form->addRow(Tr("&User Name:"), FUserName);
    Form->addRow(Tr("Pass&word:"), FPassword);
    auto* Buttons = new QDialogButtonBox(this);
    FOk = Buttons->addButton(Tr("&OK"), QDialogButtonBox::AcceptRole);
    QPushButton* Cancel = Buttons->addButton(Tr("&Cancel"), QDialogButtonBox::RejectRole);
    FOk->setObjectName(QStringLiteral("btnOK"));
    Cancel->setObjectName(QStringLiteral("btnCancel"));
    FOk->setDefault(true);
    Form->addRow(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] {
        // A port typed out of range counts as its nearer limit, also when OK
        // is pressed with the field still focused.
        FPort->interpretText();
        // Accepts only while OK is enabled, that is, with a name and a host.
        if (FOk->isEnabled())
            accept();
    });
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A system needs a name and a host to be told apart and reached.
    connect(FName, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(FHost, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    // The default entry puts in port 16410 with empty fields, and SetEntry's UpdateOk leaves OK
    // disabled until a name and a host are typed.
    SetEntry(TAddSystemEntry{});
    resize(ClientWidth, ClientHeight);
}

// Only the name and host are trimmed; the user name and password are taken exactly as typed.
TAddSystemEntry TfrmAddSystem::Entry() const {
    TAddSystemEntry Entry;
    Entry.Name = DataBytes(FName->text().trimmed());
    Entry.Host = DataBytes(FHost->text().trimmed());
    Entry.Port = FPort->value();
    Entry.UserName = DataBytes(FUserName->text());
    Entry.Password = DataBytes(FPassword->text());
    return Entry;
}

void TfrmAddSystem::SetEntry(const TAddSystemEntry& Entry) {
    FName->setText(DisplayText(Entry.Name));
    FHost->setText(DisplayText(Entry.Host));
    // setValue clamps to 1..65535, so a stored port of 0 shows as 1.
    FPort->setValue(Entry.Port);
    FUserName->setText(DisplayText(Entry.UserName));
    FPassword->setText(DisplayText(Entry.Password));
    // UpdateOk is called directly because setText emits no textChanged when the text is already
    // the same.
    UpdateOk();
}

void TfrmAddSystem::UpdateOk() {
    // Text of blanks only counts as empty, so a name of spaces leaves OK disabled.
    FOk->setEnabled(!FName->text().trimmed().isEmpty() && !FHost->text().trimmed().isEmpty());
}

} // namespace tessaline

namespace tessaline {

TfrmConnectWait::TfrmConnectWait(const QString& Message, QWidget* Parent)
    : QDialog(Parent), FMessage(new QLabel(Message, this)) {
    setObjectName(QStringLiteral("frmConnectWait"));
    setWindowTitle(QApplication::applicationDisplayName());
    setModal(true);
    auto* Layout = new QVBoxLayout(this);
    FMessage->setObjectName(QStringLiteral("lblConnecting"));
    FMessage->setMinimumWidth(300);
    Layout->addWidget(FMessage);
    auto* Progress = new QProgressBar(this);
    Progress->setRange(0, 0); // moving while the link is being made
    Progress->setTextVisible(false);
    Layout->addWidget(Progress);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    FCancel = Buttons->button(QDialogButtonBox::Cancel);
    // Cancel rejects through the button box, which ends Run with false.
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Layout->addWidget(Buttons);
}

bool TfrmConnectWait::Run(const std::function<bool()>& Finished) {
    // Finished is tried once before anything is shown, so a link that is already up returns true
    // with no window.
    if (Finished())
        return true;
    QTimer Poll;
    Poll.setInterval(PollInterval);
    // The message is set only when Progress gives a different text, and the window accepts as soon
    // as Finished holds; Poll and the captured Finished live until Run returns, which outlasts
    // exec.
    connect(&Poll, &QTimer::timeout, this, [this, &Finished] {
        if (Progress)
            if (const QString Text = Progress(); Text != FMessage->text())
                FMessage->setText(Text);
        if (Finished())
            accept();
    });
    Poll.start();
    // exec runs a nested event loop; Finished is asked again after it, so an accept from elsewhere
    // counts only if the link is indeed up.
    return exec() == QDialog::Accepted && Finished();
}

} // namespace tessaline
