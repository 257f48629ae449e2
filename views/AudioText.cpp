// The audio/text view; see AudioText.h for the contract.
#include "views/AudioText.h"

#include "appcore/ShellTexts.h"

#include "views/ViewTexts.h"

#include <QAction>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSoundEffect>
#include <QToolButton>
#include <QUrl>

namespace tessaline {

namespace {

class TSoundEffectPlayer final : public TPromptPlayer {
public:
    // The file is loaded only when it is to be played: focusing trace lines
    // changes the file often, and a load still running when the program ends
    // is never finished by the sound service.
    void SetFileName(const QString& FileName) override { FFileName = FileName; }
    QString FileName() const override { return FFileName; }
    // A source still loading plays once it is loaded; one that fails to load
    // stays silent, as the system wants.
    void Play() override {
        if (FFileName.isEmpty())
            return;
        const QUrl Source = QUrl::fromLocalFile(FFileName);
        if (FEffect.source() != Source)
            FEffect.setSource(Source);
        FEffect.play();
    }
    void Stop() override { FEffect.stop(); }

private:
    QString FFileName;
    QSoundEffect FEffect;
};

} // namespace

std::unique_ptr<TPromptPlayer> MakeSoundEffectPlayer() {
    return std::make_unique<TSoundEffectPlayer>();
}

TfrmAudioText::TfrmAudioText(QWidget* Parent, std::unique_ptr<TPromptPlayer> Player)
    : QWidget(Parent), FPlayer(Player ? std::move(Player) : MakeSoundEffectPlayer()),
      FPlayAction(new QAction(this)), FPlayButton(new QToolButton(this)),
      FFileLabel(new QLabel(this)), FTextLabel(new QLabel(this)), FFile(new QLineEdit(this)),
      FText(new QLineEdit(this)) {
    setObjectName(QStringLiteral("frmAudioText"));
    FPlayAction->setObjectName(QStringLiteral("actAudioPlay"));
    FPlayButton->setObjectName(QStringLiteral("btnPlayFileAudio"));
    FFile->setObjectName(QStringLiteral("edtAudioFile"));
    FText->setObjectName(QStringLiteral("edtAudioText"));
    // The button carries the command without taking its caption: a tool
    // button with a default action copies the action's text whenever the
    // action changes, which would replace "&Play File Audio" at the first
    // enable.
    FPlayButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(FPlayButton, &QToolButton::clicked, FPlayAction, &QAction::trigger);
    connect(FPlayAction, &QAction::enabledChanged, FPlayButton, &QWidget::setEnabled);
    FFile->setReadOnly(true);
    FText->setReadOnly(true);
    FFileLabel->setBuddy(FFile);
    FTextLabel->setBuddy(FText);
    connect(FPlayAction, &QAction::triggered, this, [this] { PlayAudio(); });

    auto* Grid = new QGridLayout(this);
    Grid->setContentsMargins(2, 2, 2, 2);
    Grid->setVerticalSpacing(2);
    Grid->addWidget(FPlayButton, 0, 0, 1, 2, Qt::AlignLeft);
    Grid->addWidget(FFileLabel, 1, 0);
    Grid->addWidget(FFile, 1, 1);
    Grid->addWidget(FTextLabel, 2, 0);
    Grid->addWidget(FText, 2, 1);
    Grid->setColumnStretch(1, 1);
    setFixedHeight(ViewHeight);
    setMinimumWidth(MinimumViewWidth);
    Retranslate();
    UpdatePlayAction();
}

TfrmAudioText::~TfrmAudioText() {
    FPlayer->Stop();
}

void TfrmAudioText::Retranslate() {
    setWindowTitle(Tr("Audio/Text View"));
    FPlayAction->setText(Tr("&Play Audio"));
    // The hint's two halves: the short one for the tip, the long one for the
    // status line.
    FPlayAction->setToolTip(Tr("Play Audio"));
    FPlayAction->setStatusTip(Tr("Play the currently selected audio file"));
    FPlayButton->setText(Tr("&Play File Audio"));
    FPlayButton->setToolTip(FPlayAction->toolTip());
    FPlayButton->setStatusTip(FPlayAction->statusTip());
    FFileLabel->setText(Tr(" Audio File: "));
    FTextLabel->setText(Tr(" Text of Audio File: "));
}

void TfrmAudioText::ShowPrompt(bool SystemIsLocal, const std::string& FileName, bool Play,
                               const std::string& Text) {
    FPromptSystemIsLocal = SystemIsLocal;
    FFile->setText(DisplayText(FileName));
    FText->setText(DisplayText(Text));
    FFile->setCursorPosition(0);
    FText->setCursorPosition(0);
    FPlayer->Stop();
    // A remote system's path names a file on the server, not here.
    FPlayer->SetFileName(SystemIsLocal ? DisplayText(FileName) : QString());
    UpdatePlayAction();
    if (!Play)
        return;
    if (SystemIsLocal)
        PlayAudio();
    else if (WarningSink)
        WarningSink(Tr("Only local audio file can be played; not remote ones."));
    else
        QMessageBox::warning(this, windowTitle(),
                             Tr("Only local audio file can be played; not remote ones."));
}

void TfrmAudioText::PlayAudio() {
    if (FPlayer->FileName().isEmpty())
        return;
    // A prompt whose file went away since the scan is told, not played silently.
    if (!QFileInfo::exists(FPlayer->FileName())) {
        const QString Text = QString::fromUtf8(
            TranslateFill("The audio file %s cannot be found.", FPlayer->FileName().toStdString()));
        if (WarningSink)
            WarningSink(Text);
        else
            QMessageBox::warning(this, windowTitle(), Text);
        return;
    }
    // Only one prompt sounds at a time.
    FPlayer->Stop();
    FPlayer->Play();
}

void TfrmAudioText::UpdatePlayAction() {
    FPlayAction->setEnabled(!FPlayer->FileName().isEmpty());
    FPlayButton->setEnabled(FPlayAction->isEnabled());
}

} // namespace tessaline
