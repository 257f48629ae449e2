// The prompt folder of the simulated server.
#include "sim/SimPromptFolder.h"

#include "platform/AtomicFile.h"
#include "platform/ByteOrder.h"
#include "platform/Exception.h"
#include "prompts/PromptScannerBase.h"
#include "toolclient/PromptScannerPackets.h"
#include "wire/DataStreamMemory.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tessaline {

namespace {

// One prompt: its section name in the INI file, which is also the base name of its WAV file, and
// the spoken text stored under "Text".
struct TSimPrompt {
    const char* Name;
    const char* Text;
};

// One INI file with its prompts; Path is joined to the folder, and its directories are created
// when the files are written.
struct TSimPromptFile {
    const char* Path; // below the folder
    std::vector<TSimPrompt> Prompts;
};

// What a voice-mail server says: greetings, the mailbox menu, the attendant.
const std::vector<TSimPromptFile>& PromptFiles() {
    // Built once, on the first call; this order fixes the order of PromptPaths, file by file and
    // prompt by prompt, so Mailbox's Greeting01 comes first.
    static const std::vector<TSimPromptFile> Files = {
        {"ENU/Mailbox/Mailbox.ini",
         {{"Greeting01", "The person you are calling is not available."},
          {"Greeting02", "Please leave your message after the tone."},
          {"Recorded", "Your message has been recorded. Goodbye."},
          {"EnterPassword", "Please enter your password, then press the pound key."}}},
        {"ENU/Mailbox/Menu.ini",
         {{"MainMenu", "To listen to your messages, press 1. To change your greeting, press 3."},
          {"NewMessages", "You have new messages."},
          {"NextMessage", "Next message."},
          {"EndOfMessages", "End of messages."}}},
        {"ENU/Attendant/Attendant.ini",
         {{"Welcome", "Thank you for calling."},
          {"DialExtension", "If you know the extension of the person you are calling, dial it "
                            "now."},
          {"PleaseHold", "Please hold while your call is transferred."}}},
    };
    return Files;
}

// Appends Value as four little-endian bytes, the byte order the RIFF layout needs whatever the
// host's order.
void StoreLittle32(std::string& Out, uint32_t Value) {
    unsigned char Bytes[4];
    StoreLittleEndian<uint32_t>(Bytes, Value);
    Out.append(reinterpret_cast<const char*>(Bytes), 4);
}

// The two-byte counterpart of StoreLittle32.
void StoreLittle16(std::string& Out, uint16_t Value) {
    unsigned char Bytes[2];
    StoreLittleEndian<uint16_t>(Bytes, Value);
    Out.append(reinterpret_cast<const char*>(Bytes), 2);
}

} // namespace

std::string SilentWave(uint32_t Samples) {
    constexpr uint32_t Rate = 8000;
    std::string Wave = "RIFF";
    // The RIFF size counts everything after this field: "WAVE" (4), the format chunk with its
    // 8-byte header (24) and the data chunk's header (8), 36 in all, plus one byte per sample; for
    // 2000 samples it is 2036, and the whole file is 2044 bytes.
    StoreLittle32(Wave, 36 + Samples);
    Wave += "WAVEfmt ";
    StoreLittle32(Wave, 16); // the format chunk's size
    StoreLittle16(Wave, 1);  // PCM
    StoreLittle16(Wave, 1);  // mono
    StoreLittle32(Wave, Rate);
    // With one byte per frame at 8000 frames a second, the byte rate equals the sample rate.
    StoreLittle32(Wave, Rate); // bytes per second
    StoreLittle16(Wave, 1);    // bytes per sample frame
    StoreLittle16(Wave, 8);    // bits per sample
    Wave += "data";
    StoreLittle32(Wave, Samples);
    // 8-bit PCM samples are unsigned with their zero level at the midpoint, so silence is 0x80
    // rather than 0.
    Wave.append(Samples, static_cast<char>(0x80)); // silence of unsigned 8-bit samples
    return Wave;
}

TSimPromptFolder::TSimPromptFolder(std::string Folder) : FFolder(std::move(Folder)) {
    if (FFolder.empty()) {
        std::string Pattern =
            (std::filesystem::temp_directory_path() / "tolva-sim-prompts-XXXXXX").string();
        // mkdtemp creates the directory and replaces the trailing XXXXXX in Pattern in place, so
        // Pattern then holds the real name; on failure the message shows the pattern.
        if (!mkdtemp(Pattern.data()))
            throw Exception(Format("Cannot make a temporary prompt folder %s", Pattern));
        FFolder = Pattern;
        // Only a folder made here is marked as owned; a folder the caller names is never removed.
        FOwnsFolder = true;
    }
    try {
        WriteFiles();
        ScanTable();
    } catch (...) {
        if (FOwnsFolder) {
            std::error_code Ignored;
            // The error_code overload reports failures instead of throwing, so the cleanup cannot
            // replace the exception being rethrown.
            std::filesystem::remove_all(FFolder, Ignored);
        }
        throw;
    }
}

TSimPromptFolder::~TSimPromptFolder() {
    if (FOwnsFolder) {
        std::error_code Ignored; // a folder that cannot be removed is left behind
        std::filesystem::remove_all(FFolder, Ignored);
    }
}

void TSimPromptFolder::WriteFiles() {
    const std::filesystem::path Root(FFolder);
    // A quarter of a second of silence: enough for a player to accept the file.
    const std::string Wave = SilentWave(2000);
    // Each prompt's WAV file goes beside its INI file and is named after the prompt.
    for (const auto& File : PromptFiles()) {
        const std::filesystem::path INIPath = Root / File.Path;
        std::filesystem::create_directories(INIPath.parent_path());
        std::string Text;
        for (const auto& Prompt : File.Prompts) {
            // Each prompt becomes one section with CRLF line endings and a blank line after it.
            Text += Format("[%s]\r\nText=%s\r\n\r\n", Prompt.Name, Prompt.Text);
            const std::filesystem::path WavePath =
                INIPath.parent_path() / (std::string(Prompt.Name) + ".wav");
            WriteFileAtomically(WavePath.string(), Wave, 0644);
            // Paths are recorded in write order, so PromptPaths follows the order of PromptFiles.
            FPromptPaths.push_back(WavePath.string());
        }
        // The INI file is written after all of its WAV files.
        WriteFileAtomically(INIPath.string(), Text, 0644);
    }
}

// The table comes from scanning the folder just written, not from PromptFiles, so it holds what a
// scanner actually finds there; it must run after WriteFiles.
void TSimPromptFolder::ScanTable() {
    TPromptScannerBase Scanner;
    Scanner.Folder = FFolder;
    Scanner.Scan();
    TDataStreamMemory Table;
    WritePromptTable(Table, Scanner);
    // The saved bytes are kept so that sessions can answer prompt requests from them without
    // scanning again.
    FTableBytes = std::string(Table.Memory().Bytes());
}

} // namespace tessaline
