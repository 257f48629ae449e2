// The prompt table as the tool server sends it, inside the "Update" data stream
// of the prompt scanner packets (wire/DataPacketPromptScanner.h):
//   "INICount" (Integer), that many INI-file records,
//   "AudioCount" (Integer), that many audio-file records.
// A tracked-file record is "Exists" (Boolean), "FileName" (String), "Size"
// (Int64), "TimeStamp" (DateTime); an audio-file record adds "Length" and
// "Type" (Integer); a prompt record adds "Name" and "Text" (String); an
// INI-file record is a tracked-file record, "Count" (Integer) and that many
// prompt records.
//
// The readers belong to the tool-server link, the one layer that knows both
// the prompt model they fill and the wire layer's data streams they read; the
// prompt model and the wire layer know nothing of each other. Values are stored as received,
// nothing is checked against the local disk, and a prompt keeps the file name the server sends (the
// server's path). A count that is negative reads as none; a count larger than the data fails on the
// first missing field (the data stream's error) without reserving room for it first. The writers
// produce the same layout, for a peer that serves a table (the simulated tool server) and for
// tests.
#pragma once

#include "prompts/PromptScannerBase.h"
#include "wire/DataStreamBase.h"

namespace tessaline {

// Each reads one record from the current position and leaves the stream after it.
void ReadTrackedFile(TDataStreamBase& Stream, TPromptFileBase& File);
void ReadAudioFile(TDataStreamBase& Stream, TPromptAudioFileBase& File);
void ReadPrompt(TDataStreamBase& Stream, TPromptFile& Prompt);
// Adds the record's prompts to INIFile with AddPromptObject.
void ReadINIFile(TDataStreamBase& Stream, TPromptINIFile& INIFile);

void WriteTrackedFile(TDataStreamBase& Stream, const TPromptFileBase& File);
void WriteAudioFile(TDataStreamBase& Stream, const TPromptAudioFileBase& File);
void WritePrompt(TDataStreamBase& Stream, const TPromptFile& Prompt);
void WriteINIFile(TDataStreamBase& Stream, const TPromptINIFile& INIFile);
// The whole table of Scanner: its INI files, then its stand-alone audio files.
void WritePromptTable(TDataStreamBase& Table, const TPromptScannerBase& Scanner);

} // namespace tessaline
