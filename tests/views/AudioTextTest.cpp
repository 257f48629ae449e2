// The audio/text view offscreen with a recording player: what it shows, when
// it plays, and the refusal of remote files.
#include "views/AudioText.h"

#include "tests/platform/TempFolder.h"

#include <QAction>
#include <QLineEdit>

#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tessaline::test {
namespace {

class TRecordingPlayer final : public TPromptPlayer {
public:
    explicit TRecordingPlayer(std::vector<std::string>& Log) : FLog(Log) {}
    void SetFileName(const QString& FileName) override {
        FFileName = FileName;
        FLog.push_back("file " + FileName.toStdString());
    }
    QString FileName() const override { return FFileName; }
    void Play() override { FLog.push_back("play " + FFileName.toStdString()); }
    void Stop() override { FLog.push_back("stop"); }

private:
    std::vector<std::string>& FLog;
    QString FFileName;
};

class AudioTextTest : public ::testing::Test {
protected:
    AudioTextTest() {
        View.WarningSink = [this](const QString& Text) { Warnings.push_back(Text); };
        Log.clear();
    }

    // A prompt file that exists (the view plays only files it finds).
    std::string Prompt(const std::string& Name) {
        const std::string File = Folder.File(Name);
        std::ofstream(File) << "RIFF";
        return File;
    }

    TTempFolder Folder;
    std::vector<std::string> Log;
    std::vector<QString> Warnings;
    TfrmAudioText View{nullptr, std::make_unique<TRecordingPlayer>(Log)};
};

TEST_F(AudioTextTest, ShowsTheFileAndTextAndPlaysOnlyLocalFiles) {
    EXPECT_EQ(View.windowTitle(), QStringLiteral("Audio/Text View"));
    EXPECT_EQ(View.height(), TfrmAudioText::ViewHeight);
    EXPECT_FALSE(View.PlayAction()->isEnabled());

    struct TCase {
        const char* Name;
        bool Local;
        const char* File;
        const char* Text;
        bool Play;
        std::vector<std::string> Player; // what the player was asked
        bool Playable;                   // "&Play Audio" enabled afterwards
        bool Warned;
    };
    const std::string Wav = Prompt("welcome.wav");
    const std::string Gone = Folder.File("gone.wav");
    const std::vector<TCase> Cases = {
        {"local line focused",
         true,
         Wav.c_str(),
         "Welcome to the system",
         false,
         {"stop", "file " + Wav},
         true,
         false},
        {"local line double-clicked",
         true,
         Wav.c_str(),
         "Welcome to the system",
         true,
         {"stop", "file " + Wav, "stop", "play " + Wav},
         true,
         false},
        {"remote line focused",
         false,
         "C:\\Prompts\\en\\bye.wav",
         "Goodbye",
         false,
         {"stop", "file "},
         false,
         false},
        {"remote line double-clicked",
         false,
         "C:\\Prompts\\en\\bye.wav",
         "Goodbye",
         true,
         {"stop", "file "},
         false,
         true},
        {"line without a prompt", true, "", "", false, {"stop", "file "}, false, false},
        {"local file gone since the scan",
         true,
         Gone.c_str(),
         "Welcome",
         true,
         {"stop", "file " + Gone},
         true,
         true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Log.clear();
        Warnings.clear();
        View.ShowPrompt(Case.Local, Case.File, Case.Play, Case.Text);
        EXPECT_EQ(View.FileField()->text().toStdString(), Case.File);
        EXPECT_EQ(View.TextField()->text().toStdString(), Case.Text);
        EXPECT_TRUE(View.FileField()->isReadOnly());
        EXPECT_EQ(View.PromptSystemIsLocal(), Case.Local);
        EXPECT_EQ(Log, Case.Player);
        EXPECT_EQ(View.PlayAction()->isEnabled(), Case.Playable);
        // The button follows the command and keeps its own caption.
        EXPECT_EQ(View.PlayButton()->isEnabled(), Case.Playable);
        EXPECT_EQ(View.PlayButton()->text(), QStringLiteral("&Play File Audio"));
        ASSERT_EQ(Warnings.size(), Case.Warned ? 1u : 0u);
        if (Case.Warned) {
            EXPECT_EQ(
                Warnings[0],
                Case.Local
                    ? QString::fromStdString("The audio file " + Gone + " cannot be found.")
                    : QStringLiteral("Only local audio file can be played; not remote ones."));
        }
    }
}

TEST_F(AudioTextTest, ANewPromptStopsTheOneStillPlaying) {
    View.ShowPrompt(true, Prompt("one.wav"), true, "One");
    Log.clear();
    const std::string Two = Prompt("two.wav");
    View.ShowPrompt(true, Two, true, "Two");
    EXPECT_EQ(Log, (std::vector<std::string>{"stop", "file " + Two, "stop", "play " + Two}));
    // The button plays the file shown, again.
    Log.clear();
    View.PlayButton()->click();
    EXPECT_EQ(Log, (std::vector<std::string>{"stop", "play " + Two}));
    // Focusing a line without a prompt leaves nothing to play.
    View.ShowPrompt(true, "", false, "");
    Log.clear();
    View.PlayAudio();
    EXPECT_TRUE(Log.empty());
}

TEST(AudioTextPlayer, TheSoundServiceTakesTheFileOfALocalPromptOnly) {
    // No sound is played here (there may be no audio device, and a load still
    // running at exit is never finished): the real player takes the file of a
    // local prompt and none of a remote one.
    TfrmAudioText View;
    View.WarningSink = [](const QString&) { ADD_FAILURE() << "warned"; };
    View.ShowPrompt(true, "/nonexistent/prompt.wav", false, "Text");
    EXPECT_EQ(View.Player().FileName(), QStringLiteral("/nonexistent/prompt.wav"));
    EXPECT_TRUE(View.PlayAction()->isEnabled());
    View.ShowPrompt(false, "/nonexistent/prompt.wav", false, "Text");
    EXPECT_TRUE(View.Player().FileName().isEmpty());
    EXPECT_FALSE(View.PlayAction()->isEnabled());
}

} // namespace
} // namespace tessaline::test
