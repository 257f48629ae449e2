// TfrmAudioText: the strip docked at the bottom of the main window that shows
// the prompt file and text of the trace line the user is looking at, and
// plays the file when it is on this machine (a local system's prompt). The
// trace windows feed it through the main window (ShowPrompt). The sound plays
// asynchronously through a TPromptPlayer; a file that cannot be played is not
// reported. User-interface thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tessaline {

// Plays one wave file once, asynchronously; Stop silences what it started.
class TPromptPlayer {
public:
    TPromptPlayer() = default;
    virtual ~TPromptPlayer() = default;
    TPromptPlayer(const TPromptPlayer&) = delete;
    TPromptPlayer& operator=(const TPromptPlayer&) = delete;

    virtual void SetFileName(const QString& FileName) = 0;
    virtual QString FileName() const = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
};

// The platform's sound service (QSoundEffect).
std::unique_ptr<TPromptPlayer> MakeSoundEffectPlayer();

class TfrmAudioText : public QWidget {
public:
    static constexpr int ViewHeight = 90;
    static constexpr int MinimumViewWidth = 200;

    // Player: empty takes the platform's sound service.
    explicit TfrmAudioText(QWidget* Parent = nullptr, std::unique_ptr<TPromptPlayer> Player = {});
    ~TfrmAudioText() override;
    TfrmAudioText(const TfrmAudioText&) = delete;
    TfrmAudioText& operator=(const TfrmAudioText&) = delete;

    // Shows FileName and Text (both may be empty) for a system; only a local
    // system's file can be played. With Play, plays it, or for any other
    // system tells the user that remote files are not played.
    void ShowPrompt(bool SystemIsLocal, const std::string& FileName, bool Play,
                    const std::string& Text);

    // "&Play Audio": plays the player's current file.
    void PlayAudio();
    // Whether the system of the prompt shown last is the local one.
    bool PromptSystemIsLocal() const { return FPromptSystemIsLocal; }

    // Takes up a new language.
    void Retranslate();

    // The warning box with an OK button; the main window routes it to its own
    // message box (and the tests read it there).
    std::function<void(const QString& Text)> WarningSink;

    QAction* PlayAction() const { return FPlayAction; }
    QToolButton* PlayButton() const { return FPlayButton; }
    QLineEdit* FileField() const { return FFile; }
    QLineEdit* TextField() const { return FText; }
    TPromptPlayer& Player() { return *FPlayer; }

private:
    void UpdatePlayAction();

    std::unique_ptr<TPromptPlayer> FPlayer;
    bool FPromptSystemIsLocal = false;
    QAction* FPlayAction;
    QToolButton* FPlayButton;
    QLabel* FFileLabel;
    QLabel* FTextLabel;
    QLineEdit* FFile;
    QLineEdit* FText;
};

} // namespace tessaline
