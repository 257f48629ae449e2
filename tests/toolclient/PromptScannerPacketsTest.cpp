// The prompt table carried by the prompt scanner packets: the packets' fields,
// the table's layout, and the readers that fill the prompt model from it.
#include "toolclient/PromptScannerPackets.h"
#include "platform/Exception.h"
#include "wire/DataPacketCatalogue.h"
#include "wire/DataPacketPromptScanner.h"
#include "wire/DataStreamMemory.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tessaline {
namespace {

// Saves the stream's fields through a memory stream and returns the raw bytes, used to compare
// serialized packets and to feed them back to readers.
std::string BytesOf(TDataStreamCustom& Stream) {
    TMemoryStream Out;
    Stream.SaveToStream(Out);
    return std::string(Out.Bytes());
}

// The names of the fields of a packet's bytes, in order.
std::vector<std::string> FieldNames(const std::string& Bytes) {
    // The bytes are read back as a data stream; the sink only absorbs each field's value.
    TMemoryStream Raw(Bytes);
    TDataStreamCustom Stream;
    Stream.SetStream(&Raw);
    TDataStreamMemory Sink;
    std::vector<std::string> Names;
    std::string Name;
    TDataStreamValueType Type;
    // PeekNext gives the next field's name and type; FieldCopy then reads the value out into the
    // sink, which moves Stream on to the following field.
    while (Stream.PeekNext(Name, Type)) {
        TDataStreamBase::FieldCopy(Name, Type, Stream, Sink);
        Names.push_back(Name);
    }
    return Names;
}

// Writes the packet, parses it back through the registry and checks that
// writing the parsed object again gives the same bytes.
template <typename T>
std::unique_ptr<T> RoundTrip(T& Packet, TDataPacketType Kind, std::string& Written) {
    TDataPacketData Out(Kind);
    // Serialize(false, ...) writes the packet's fields into Out; Serialize(true, ...) below reads
    // them back.
    Packet.Serialize(false, Out);
    Written = BytesOf(Out.Stream());

    TDataPacketHandler Handler;
    // A fresh handler with the wire packets registered, so the class is found from the written
    // bytes alone.
    RegisterWirePackets(Handler);
    TMemoryStream Raw(Written);
    TDataPacketData In(Raw);
    // CreatePacket picks the class from the stream's header; the following Serialize(true, ...)
    // fills it in.
    std::unique_ptr<TDataPacketBase> Parsed = Handler.CreatePacket(In.Stream(), true);
    Parsed->Serialize(true, In);
    // Every written byte must have been consumed by the read.
    EXPECT_EQ(Raw.Remaining(), 0u);
    EXPECT_EQ(In.PacketType, Kind);
    // Type and ID are copied from what was parsed, so a second write can equal the first byte for
    // byte.
    TDataPacketData Again(In.PacketType);
    Again.ID = In.ID;
    Parsed->Serialize(false, Again);
    EXPECT_EQ(BytesOf(Again.Stream()), Written);
    // On a class mismatch the test fails and nullptr comes back; callers stop on it with
    // ASSERT_NE.
    if (dynamic_cast<T*>(Parsed.get()) == nullptr) {
        ADD_FAILURE() << "parsed as another class";
        return nullptr;
    }
    // Ownership moves to a unique_ptr<T> only after the cast check.
    return std::unique_ptr<T>(static_cast<T*>(Parsed.release()));
}

// A server's table: two INI files of three prompts each, four audio files.
void FillTable(TPromptScannerBase& Table) {
    for (int F = 0; F < 2; ++F) {
        const std::string Folder = "C:\\P\\L" + std::to_string(F) + "\\";
        TPromptINIFile* INI = Table.AddINIFile(Folder + "Set.ini");
        // Both stamps carry a .25 fraction, 45000.25 and 45001.25, that must survive the trip;
        // only the first file exists.
        INI->SetData(INI->FileName, 45000.25 + F, 100 + F);
        INI->Exists = F == 0;
        for (int P = 0; P < 3; ++P) {
            const std::string Name = "Prompt" + std::to_string(F) + std::to_string(P);
            TPromptFile* Prompt = INI->AddPrompt(Folder + Name + ".wav", Name, "Text & " + Name);
            // Sizes of 5000000000 and up exceed 32 bits, so the size must be carried as a 64-bit
            // value.
            Prompt->SetData(Prompt->FileName, 45001.5 + P, int64_t{5000000000} + P);
            Prompt->SetAudioInfo(1000 * P, P + 1);
            // The middle prompt of each file is marked missing.
            Prompt->Exists = P != 1;
        }
    }
    for (int A = 0; A < 4; ++A) {
        TPromptAudioFileBase* Audio =
            Table.AddAudioFile("C:\\P\\Beep" + std::to_string(A) + ".wav");
        Audio->SetData(Audio->FileName, 44000.0 + A, A);
        Audio->SetAudioInfo(A * 7, A);
        // Audio files 1 and 3 are marked missing.
        Audio->Exists = A % 2 == 0;
    }
}

void ExpectSameAudio(const TPromptAudioFileBase& Read, const TPromptAudioFileBase& Sent) {
    EXPECT_EQ(Read.Exists, Sent.Exists);
    EXPECT_EQ(Read.FileName, Sent.FileName);
    EXPECT_EQ(Read.Size, Sent.Size);
    EXPECT_EQ(Read.TimeStamp, Sent.TimeStamp);
    EXPECT_EQ(Read.AudioLength, Sent.AudioLength);
    EXPECT_EQ(Read.AudioType, Sent.AudioType);
}

// The server's table goes into a response packet and through RoundTrip; the parsed table is then
// read as the remote prompt scanner reads it and compared field by field.
TEST(PromptScannerPacketsTest, UpdateResponseCarriesTheWholeTable) {
    TPromptScannerBase Server;
    FillTable(Server);
    TDPPromptScannerUpdate Response;
    WritePromptTable(*Response.UpdateStream, Server);
    std::string Written;
    const std::unique_ptr<TDPPromptScannerUpdate> Parsed =
        RoundTrip(Response, dptResponse, Written);
    ASSERT_NE(Parsed, nullptr);

    // What the remote prompt scanner does with it.
    TDataStreamBase& Table = *Parsed->UpdateStream;
    Table.Reset();
    TPromptScannerBase Client;
    // The table's order is INICount, that many INI records each with its prompts, then AudioCount
    // and the audio records; reads must follow it.
    const int32_t INICount = Table.ReadInteger("INICount");
    ASSERT_EQ(INICount, 2);
    for (int32_t I = 0; I < INICount; ++I) {
        auto INI = std::make_unique<TPromptINIFile>();
        ReadINIFile(Table, *INI);
        // The client takes ownership of each INI record read.
        Client.AddINIFileObject(std::move(INI));
    }
    const int32_t AudioCount = Table.ReadInteger("AudioCount");
    ASSERT_EQ(AudioCount, 4);
    for (int32_t A = 0; A < AudioCount; ++A) {
        SCOPED_TRACE(A);
        TPromptAudioFileBase Audio;
        ReadAudioFile(Table, Audio);
        ExpectSameAudio(Audio, *Server.AudioFile(A));
    }
    std::string Name;
    TDataStreamValueType Type;
    EXPECT_FALSE(Table.PeekNext(Name, Type)); // nothing after the last record
    // The lookup is rebuilt once all INI files are in; its 6 entries are the 2 x 3 prompts, with
    // no audio files among them.
    Client.RebuildLookup();

    ASSERT_EQ(Client.INIFileCount(), 2);
    EXPECT_EQ(Client.LookupCount(), 6u);
    for (int I = 0; I < 2; ++I) {
        const TPromptINIFile& Sent = *Server.INIFile(I);
        const TPromptINIFile& Read = *Client.INIFile(I);
        EXPECT_EQ(Read.Exists, Sent.Exists);
        EXPECT_EQ(Read.FileName, Sent.FileName);
        EXPECT_EQ(Read.Size, Sent.Size);
        EXPECT_EQ(Read.TimeStamp, Sent.TimeStamp);
        ASSERT_EQ(Read.PromptCount(), 3);
        for (int P = 0; P < 3; ++P) {
            SCOPED_TRACE(Sent.Prompt(P)->Name);
            const TPromptFile& Prompt = *Read.Prompt(P);
            ExpectSameAudio(Prompt, *Sent.Prompt(P));
            EXPECT_EQ(Prompt.Name, Sent.Prompt(P)->Name);
            EXPECT_EQ(Prompt.Text, Sent.Prompt(P)->Text);
            // Each read prompt points back to the client's INI record that holds it, not the
            // server's.
            EXPECT_EQ(Prompt.INIFile, &Read);
        }
    }
    // The server's path is kept as sent and found without regard to case.
    const TPromptFile* Found = Client.FindPrompt("c:\\p\\l1\\PROMPT12.WAV");
    ASSERT_NE(Found, nullptr);
    // The text with its '&' comes through unchanged.
    EXPECT_EQ(Found->Text, "Text & Prompt12");
}

// Every kind starts with the same four header fields; what follows depends on the kind, and a
// GetData request carries nothing more.
TEST(PromptScannerPacketsTest, FieldsOfEachKind) {
    struct TCase {
        const char* Title;
        std::unique_ptr<TDPPromptScannerPacketBase> Packet;
        TDataPacketType Kind;
        std::vector<std::string> Fields;
    };
    const std::vector<std::string> Header = {"ID", "Name", "Type", "Version"};
    // Appends the given names to a copy of Header.
    const auto With = [&](std::vector<std::string> More) {
        std::vector<std::string> All = Header;
        All.insert(All.end(), More.begin(), More.end());
        return All;
    };
    TCase Cases[] = {
        {"Update request", std::make_unique<TDPPromptScannerUpdate>(), dptRequest,
         With({"SendUpdate"})},
        {"Update response", std::make_unique<TDPPromptScannerUpdate>(), dptResponse,
         With({"Error", "ErrorMsg", "Update"})},
        {"Update notification", std::make_unique<TDPPromptScannerUpdate>(), dptNotification,
         With({"Error", "ErrorMsg"})},
        {"GetData request", std::make_unique<TDPPromptScannerGetData>(), dptRequest, Header},
        {"GetData response", std::make_unique<TDPPromptScannerGetData>(), dptResponse,
         With({"Error", "ErrorMsg", "Update"})},
        {"GetData notification", std::make_unique<TDPPromptScannerGetData>(), dptNotification,
         With({"Error", "ErrorMsg"})},
    };
    for (TCase& Case : Cases) {
        SCOPED_TRACE(Case.Title);
        TDataPacketData Out(Case.Kind);
        // Each packet is written with its default values.
        Case.Packet->Serialize(false, Out);
        EXPECT_EQ(FieldNames(BytesOf(Out.Stream())), Case.Fields);
    }

    TDPPromptScannerUpdate Request;
    // Setting SendUpdate shows it surviving the round trip.
    Request.SendUpdate = true;
    std::string Written;
    const auto Parsed = RoundTrip(Request, dptRequest, Written);
    ASSERT_NE(Parsed, nullptr);
    EXPECT_TRUE(Parsed->SendUpdate);
    EXPECT_EQ(std::string(Parsed->PacketName()), "Tolva.PromptScanner.Update");
    TDPPromptScannerGetData GetData;
    // Written is reused; only the parsed class and name are checked here.
    const auto ParsedGetData = RoundTrip(GetData, dptResponse, Written);
    ASSERT_NE(ParsedGetData, nullptr);
    EXPECT_EQ(std::string(ParsedGetData->PacketName()), "Tolva.PromptScanner.GetData");
    // A plain base packet reports the name "default".
    EXPECT_EQ(std::string(TDPPromptScannerPacketBase().PacketName()), "default");
}

TEST(PromptScannerPacketsTest, EmptyTableIsTwoCountsAndTheEndField) {
    TPromptScannerBase Empty;
    TDPPromptScannerGetData Response;
    WritePromptTable(*Response.UpdateStream, Empty);
    TDataPacketData Out(dptResponse);
    Response.Serialize(false, Out);
    // The table sits in the response's last field, "Update".
    const std::vector<std::string> Fields = FieldNames(BytesOf(Out.Stream()));
    ASSERT_EQ(Fields.back(), "Update");

    TMemoryStream Raw(BytesOf(Out.Stream()));
    TDataPacketData In(Raw);
    TDPPromptScannerGetData Parsed;
    // Read back into a packet constructed directly, without the registry.
    Parsed.Serialize(true, In);
    // The empty table holds only its two counts, both 0.
    EXPECT_EQ(FieldNames(BytesOf(*Parsed.UpdateStream)),
              (std::vector<std::string>{"INICount", "AudioCount"}));
    // Inside the packet: "AudioCount" = 0 (20 bytes with its name) is followed
    // by the end field "InternalDataStreamReadMarker" = 0 (38 bytes) and nothing else.
    const std::string Bytes = BytesOf(Out.Stream());
    // Each field begins 4 bytes before its name and is 10 bytes longer than it: "AudioCount" has
    // 10 letters and takes 20 bytes, the 28-letter end field 38.
    const size_t AudioCountField = Bytes.find("AudioCount") - 4;
    // From the start of AudioCount to the end there are exactly those two fields.
    EXPECT_EQ(Bytes.size() - AudioCountField, 20u + 38u);
    // The end field's name starts 4 bytes into the field that directly follows AudioCount.
    EXPECT_EQ(Bytes.find("InternalDataStreamReadMarker"), AudioCountField + 20 + 4);
}

// Reading an INI record must stop after its own prompts, leaving the stream at the next record.
TEST(PromptScannerPacketsTest, INIRecordHoldsExactlyItsPrompts) {
    TPromptScannerBase Server;
    TPromptINIFile* INI = Server.AddINIFile("/srv/a.ini");
    INI->AddPrompt("/srv/A.wav", "A", "a");
    INI->AddPrompt("/srv/B.wav", "B", "b");
    Server.AddINIFile("/srv/b.ini");
    TDataStreamMemory Table;
    WritePromptTable(Table, Server);
    Table.Reset();
    ASSERT_EQ(Table.ReadInteger("INICount"), 2);
    TPromptINIFile First;
    ReadINIFile(Table, First);
    // The first record yields its two prompts and nothing from the second file.
    EXPECT_EQ(First.PromptCount(), 2);
    std::string Name;
    TDataStreamValueType Type;
    ASSERT_TRUE(Table.PeekNext(Name, Type));
    EXPECT_EQ(Name, "Exists"); // the next INI-file record starts here
    TPromptINIFile Second;
    ReadINIFile(Table, Second);
    // The second file has no prompts, so its record yields none.
    EXPECT_EQ(Second.PromptCount(), 0);
    ASSERT_TRUE(Table.PeekNext(Name, Type));
    // After the last INI record the audio count follows.
    EXPECT_EQ(Name, "AudioCount");
}

TEST(PromptScannerPacketsTest, BadCountsFailCleanly) {
    // Builds one INI record by hand, its header fields and any prompt count followed by just one
    // prompt, rewound for reading.
    const auto TableWithCount = [](int32_t Count) {
        auto Table = std::make_unique<TDataStreamMemory>();
        Table->WriteBoolean("Exists", true);
        Table->WriteString("FileName", "/srv/a.ini");
        Table->WriteInt64("Size", 1);
        Table->WriteDateTime("TimeStamp", 2);
        Table->WriteInteger("Count", Count);
        TPromptFile Prompt;
        Prompt.Name = "Only";
        WritePrompt(*Table, Prompt);
        Table->Reset();
        return Table;
    };
    {
        SCOPED_TRACE("count beyond the data");
        auto Table = TableWithCount(2000000000);
        TPromptINIFile INI;
        // A count of 2000000000 with one prompt present throws after storing the one prompt it
        // finds.
        EXPECT_THROW(ReadINIFile(*Table, INI), Exception);
        EXPECT_EQ(INI.PromptCount(), 1); // what was read stays, owned by the file
    }
    {
        SCOPED_TRACE("negative count");
        auto Table = TableWithCount(-5);
        TPromptINIFile INI;
        // A negative count reads no prompts and raises nothing; the record's header fields are
        // still stored.
        ReadINIFile(*Table, INI);
        EXPECT_EQ(INI.PromptCount(), 0);
        EXPECT_EQ(INI.FileName, "/srv/a.ini");
    }
    {
        SCOPED_TRACE("misnamed field");
        TDataStreamMemory Table;
        Table.WriteBoolean("Exists", true);
        // "Name" stands where ReadAudioFile expects "FileName", so it throws.
        Table.WriteString("Name", "not a file name");
        Table.Reset();
        TPromptAudioFileBase Audio;
        EXPECT_THROW(ReadAudioFile(Table, Audio), Exception);
        EXPECT_FALSE(Audio.Exists); // nothing is stored from a record that failed
    }
}

} // namespace
} // namespace tessaline
