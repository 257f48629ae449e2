/*
 * Reads and writes the prompt table's records field by field in a fixed order, each record kind
 * built on the one before it: tracked file, audio file, prompt, INI file. Each reader takes the
 * same fields in the same order as its writer, so the two must change together.
 */
#include "toolclient/PromptScannerPackets.h"

#include <memory>

namespace tessaline {

void ReadTrackedFile(TDataStreamBase& Stream, TPromptFileBase& File) {
    // The fields are read into locals in wire order first, because passing the reads straight to
    // SetData would leave their order unspecified in C++. A failed read here also leaves File
    // unchanged.
    const bool Exists = Stream.ReadBoolean("Exists");
    const std::string FileName = Stream.ReadString("FileName");
    const int64_t Size = Stream.ReadInt64("Size");
    const TDateTime TimeStamp = Stream.ReadDateTime("TimeStamp");
    File.Exists = Exists;
    File.SetData(FileName, TimeStamp, Size);
}

void ReadAudioFile(TDataStreamBase& Stream, TPromptAudioFileBase& File) {
    ReadTrackedFile(Stream, File);
    // Length comes before Type, the order WriteAudioFile writes them in.
    const int32_t Length = Stream.ReadInteger("Length");
    const int32_t Type = Stream.ReadInteger("Type");
    File.SetAudioInfo(Length, Type);
}

void ReadPrompt(TDataStreamBase& Stream, TPromptFile& Prompt) {
    ReadAudioFile(Stream, Prompt);
    Prompt.Name = Stream.ReadString("Name");
    Prompt.Text = Stream.ReadString("Text");
}

void ReadINIFile(TDataStreamBase& Stream, TPromptINIFile& INIFile) {
    ReadTrackedFile(Stream, INIFile);
    const int32_t Count = Stream.ReadInteger("Count");
    // A zero or negative Count reads no prompts.
    for (int32_t I = 0; I < Count; ++I) {
        auto Prompt = std::make_unique<TPromptFile>();
        ReadPrompt(Stream, *Prompt);
        // Ownership passes to INIFile only after the prompt has been read whole; if ReadPrompt
        // raises, the unique_ptr frees it.
        INIFile.AddPromptObject(std::move(Prompt));
    }
}

void WriteTrackedFile(TDataStreamBase& Stream, const TPromptFileBase& File) {
    Stream.WriteBoolean("Exists", File.Exists);
    Stream.WriteString("FileName", File.FileName);
    Stream.WriteInt64("Size", File.Size);
    Stream.WriteDateTime("TimeStamp", File.TimeStamp);
}

void WriteAudioFile(TDataStreamBase& Stream, const TPromptAudioFileBase& File) {
    WriteTrackedFile(Stream, File);
    Stream.WriteInteger("Length", File.AudioLength);
    Stream.WriteInteger("Type", File.AudioType);
}

void WritePrompt(TDataStreamBase& Stream, const TPromptFile& Prompt) {
    WriteAudioFile(Stream, Prompt);
    Stream.WriteString("Name", Prompt.Name);
    Stream.WriteString("Text", Prompt.Text);
}

void WriteINIFile(TDataStreamBase& Stream, const TPromptINIFile& INIFile) {
    WriteTrackedFile(Stream, INIFile);
    // The reader takes exactly Count prompt records, so PromptCount() must equal the number of
    // prompts that Prompts() yields.
    Stream.WriteInteger("Count", INIFile.PromptCount());
    for (const std::unique_ptr<TPromptFile>& Prompt : INIFile.Prompts())
        WritePrompt(Stream, *Prompt);
}

void WritePromptTable(TDataStreamBase& Table, const TPromptScannerBase& Scanner) {
    // INI files come first and audio files second, each group after its count, the order a reader
    // must follow.
    Table.WriteInteger("INICount", Scanner.INIFileCount());
    for (int I = 0; I < Scanner.INIFileCount(); ++I)
        WriteINIFile(Table, *Scanner.INIFile(I));
    Table.WriteInteger("AudioCount", Scanner.AudioFileCount());
    for (int I = 0; I < Scanner.AudioFileCount(); ++I)
        WriteAudioFile(Table, *Scanner.AudioFile(I));
}

} // namespace tessaline
