/*
 * Checks how trace datagrams become port events and how display references are decoded. Each
 * datagram goes through ParseTraceDatagram, is wrapped by MakeTraceFeedJitterData and is handed to
 * TTraceFeedAssembler::ProcessDatagram. The assembler joins fragments per port field, picks the
 * kind, routes call information by its PortID and keeps pending bytes within bounds. It looks
 * ports up through the fixture's map and decodes display text with a TDisplayTextDecoder, whose
 * cache and substitution limits are tested on their own. The last test puts the jitter buffer in
 * front so that reordering is covered too.
 */
#include "server/feed/TraceFeedAssembler.h"
#include "core/PortItemBase.h"
#include "platform/DisplayReference.h"
#include "platform/TextCut.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaline::test {
namespace {

using namespace std::string_literals;

constexpr TDateTime EventTime = 46000.5;

class TraceFeedAssemblerTest : public testing::Test {
protected:
    // Creates "Port 1" to "Port 7" and keys the map by exact name, so the assembler finds "Port 4"
    // but not "Port 9" or "port 1".
    TraceFeedAssemblerTest() {
        for (int I = 1; I <= 7; ++I) {
            auto Port = std::make_unique<TCustomPortItem>();
            Port->SetPortName("Port " + std::to_string(I));
            FPorts["Port " + std::to_string(I)] = std::move(Port);
        }
    }

    // The events the datagrams give, in order.
    std::vector<TPortMonitorEvent> Feed(const std::vector<std::string>& Datagrams) {
        std::vector<TPortMonitorEvent> Events;
        for (const std::string& Bytes : Datagrams) {
            // A datagram that fails to parse is reported as a test failure and then skipped, so
            // the rest of the list is still fed.
            auto Parsed = ParseTraceDatagram(Bytes);
            EXPECT_TRUE(std::holds_alternative<TTraceDatagram>(Parsed)) << Bytes;
            if (!std::holds_alternative<TTraceDatagram>(Parsed))
                continue;
            // The item comes from FBuffer but is never added to it: it goes straight to the
            // assembler, so events follow the order of the vector and not the sequence numbers.
            const auto Item =
                MakeTraceFeedJitterData(FBuffer, std::get<TTraceDatagram>(std::move(Parsed)));
            // ProcessDatagram gives no event for a fragment still waiting for more, or for a
            // datagram it drops.
            if (auto Event = FAssembler.ProcessDatagram(*Item, EventTime))
                Events.push_back(std::move(*Event));
        }
        return Events;
    }
    TCustomPortItem* Port(const std::string& Name) { return FPorts.at(Name).get(); }

    std::map<std::string, std::unique_ptr<TCustomPortItem>> FPorts;
    // Keys are the module, an underscore and the number, as the decoder lookup builds them.
    std::map<std::string, std::string> FStrings{{"PhraseDemo_1200", "Calling %1 at %2"}};
    TDisplayTextDecoder FDecoder{
        [this](std::string_view Module, int32_t Number) -> std::optional<std::string> {
            // Returning nullopt stands for a missing module, so the message is shown as it came;
            // an empty string stands for a module that has no such number, so the text becomes
            // empty.
            if (Module == "Missing")
                return std::nullopt;
            const auto It = FStrings.find(std::string(Module) + "_" + std::to_string(Number));
            return It == FStrings.end() ? "" : It->second;
        }};
    TJitterBuffer FBuffer;
    // A null port makes the assembler drop the datagram.
    TTraceFeedAssembler FAssembler{[this](const std::string& Name) -> TCustomPortItem* {
                                       const auto It = FPorts.find(Name);
                                       return It == FPorts.end() ? nullptr : It->second.get();
                                   },
                                   &FDecoder};
};

// Kind 1 gives an application message, 3 a conversation message and 2 a display message. The
// display text goes through FDecoder: PhraseDemo_1200 gives "Calling %1 at %2", with %1 = John
// (quotes stripped) and %2 = 12:00.
TEST_F(TraceFeedAssemblerTest, MessagesOfTheThreeKinds) {
    const auto Events = Feed({"1A|1|Port 3|*|Hello", "1B|3|Port 5|*|State - Greeting!Main",
                              "1C|2|Port 1|*|PhraseDemo,1200,'John',12:00", "1D|1|Port 7|*"});
    ASSERT_EQ(Events.size(), 4u);
    EXPECT_EQ(Events[0].Kind, pmkApplication);
    EXPECT_EQ(Events[0].Text, "Hello");
    EXPECT_EQ(Events[0].Port->GetPortName(), "Port 3");
    EXPECT_EQ(Events[0].Port, Port("Port 3"));
    EXPECT_EQ(Events[0].Time, EventTime);
    EXPECT_EQ(Events[1].Kind, pmkConversation);
    EXPECT_EQ(Events[1].Text, "State - Greeting!Main");
    EXPECT_EQ(Events[2].Kind, pmkDisplay);
    EXPECT_EQ(Events[2].Text, "Calling John at 12:00");
    // Three bars and nothing pending: a message with empty text.
    EXPECT_EQ(Events[3].Kind, pmkApplication);
    EXPECT_EQ(Events[3].Text, "");
    EXPECT_EQ(Events[3].Port, Port("Port 7"));
}

// Fragments of Port 2 and Port 3 interleave, yet each port joins only its own: "State - Pl" +
// "aying" loses the trailing NUL and gives "State - Playing". Events come out in the order of the
// closing '*' fragments.
TEST_F(TraceFeedAssemblerTest, FragmentsJoinPerPortWithoutTheFinalNul) {
    const auto Events = Feed({"1|3|Port 2|+|State - Pl", "2|1|Port 3|+|Hel",
                              "3|3|Port 2|*|aying\0"s, "4|3|Port 3|*|lo"});
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].Text, "State - Playing");
    EXPECT_EQ(Events[0].Port, Port("Port 2"));
    EXPECT_EQ(Events[1].Text, "Hello");
}

// The first fragment says kind 1 and the closing one kind 3; the event is a conversation message.
TEST_F(TraceFeedAssemblerTest, TheLastFragmentGivesTheKind) {
    const auto Events = Feed({"1|1|Port 2|+|State - ", "2|3|Port 2|*|Idle"});
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].Kind, pmkConversation);
    EXPECT_EQ(Events[0].Text, "State - Idle");
}

TEST_F(TraceFeedAssemblerTest, DatagramsForPortsThatDoNotExistAreDropped) {
    EXPECT_TRUE(Feed({"1|1|Port 9|*|Hello", "2|1|port 1|*|Hello", "3|3|Port 9|+|a"}).empty());
    // A port that starts again forgets what was pending.
    Feed({"4|1|Port 1|+|stale "});
    // Started discards the pending "stale " text, so the next closing fragment starts from
    // nothing.
    FAssembler.Started("Port 1");
    const auto Events = Feed({"5|1|Port 1|*|fresh"});
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].Text, "fresh");
}

// A kind-4 datagram under the port field "CallInfo" is routed by its PortID, so 4 gives "Port 4".
// Its pairs fill the call fields and leave Text empty.
TEST_F(TraceFeedAssemblerTest, CallInformationPostsANewCallOnItsPortID) {
    const std::string Pairs =
        "PortID=4|DialedNumber=5000|CallingNumber=2001|Forwarding=|Reason=2|Origin=1|Trunk=9";
    auto Events = Feed({"1|4|CallInfo|*|" + Pairs});
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].Kind, pmkCall);
    EXPECT_EQ(Events[0].Port, Port("Port 4"));
    EXPECT_EQ(Events[0].Port->GetPortName(), "Port 4");
    EXPECT_EQ(Events[0].Trunk, 9);
    EXPECT_EQ(Events[0].DialedNumber, "5000");
    EXPECT_EQ(Events[0].CallingNumber, "2001");
    EXPECT_EQ(Events[0].ForwardedNumber, "");
    EXPECT_EQ(Events[0].Reason, 2);
    EXPECT_EQ(Events[0].Origin, 1);
    EXPECT_EQ(Events[0].Text, "");
    EXPECT_EQ(Events[0].Time, EventTime);
    // Under a port's own name the datagram carries no call information.
    EXPECT_TRUE(Feed({"2|4|Port 4|*|" + Pairs}).empty());
    // A PortID that names no port.
    EXPECT_TRUE(Feed({"3|4|CallInfo|*|PortID=40|Trunk=9", "4|4|CallInfo|*|Trunk=9"}).empty());
}

TEST_F(TraceFeedAssemblerTest, CallInformationEndedByANulKeepsItsLastValue) {
    // The final NUL is removed before the pairs are split, so Trunk reads 9.
    const auto Events = Feed({"1|4|CallInfo|*|PortID=4|DialedNumber=5000|Trunk=9\0"s});
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].Trunk, 9);
}

// Fragments are joined by the port field "CallInfo", not by PortID. "Other" completes on its own
// in between, and "DialedNumber=50" + "00|…" joins into 5000.
TEST_F(TraceFeedAssemblerTest, CallInformationSplitOverFragmentsIsJoinedByItsPortField) {
    const auto Events =
        Feed({"1|4|CallInfo|+|PortID=4|DialedNumber=50", "2|4|Other|*|PortID=5|Trunk=3",
              "3|4|CallInfo|*|00|CallingNumber=2001|Trunk=9\0"s, "4|1|Port 4|*|Idle"});
    ASSERT_EQ(Events.size(), 3u);
    EXPECT_EQ(Events[0].Port, Port("Port 5"));
    EXPECT_EQ(Events[0].Trunk, 3);
    EXPECT_EQ(Events[1].Kind, pmkCall);
    EXPECT_EQ(Events[1].Port, Port("Port 4"));
    EXPECT_EQ(Events[1].DialedNumber, "5000");
    EXPECT_EQ(Events[1].CallingNumber, "2001");
    EXPECT_EQ(Events[1].Trunk, 9);
    // The port's next message starts clean.
    EXPECT_EQ(Events[2].Kind, pmkApplication);
    EXPECT_EQ(Events[2].Text, "Idle");
}

// Chunks are added until the running size first exceeds MaxMessageSize, so the joined message is
// too large. It is dropped when its closing "end" arrives, counted once, and frees its pending
// bytes; "next" then comes through.
TEST_F(TraceFeedAssemblerTest, AnOversizedMessageIsDroppedUpToItsLastFragment) {
    const std::string Chunk(60000, 'x');
    std::vector<std::string> Datagrams;
    for (size_t Size = 0; Size <= TTraceFeedAssembler::MaxMessageSize; Size += Chunk.size())
        Datagrams.push_back("1|1|Port 1|+|" + Chunk);
    Datagrams.push_back("2|1|Port 1|*|end");
    Datagrams.push_back("3|1|Port 1|*|next");
    const auto Events = Feed(Datagrams);
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].Text, "next");
    EXPECT_EQ(FAssembler.DroppedCount(), 1u);
    EXPECT_EQ(FAssembler.PendingBytes(), 0u);
}

// Many messages joined at once cannot together take more than MaxPendingBytes:
// the message that would go beyond is dropped and counted, the others come
// through, and the room is free again afterwards.
TEST_F(TraceFeedAssemblerTest, AllPendingMessagesTogetherStayWithinTheirBound) {
    uint64_t Reported = 0;
    // The callback's sum must match DroppedCount, so every drop is reported exactly once.
    FAssembler.SetOnDropped([&](uint64_t Count) { Reported += Count; });
    const std::string Chunk(60000, 'x');
    constexpr int Fields = 20;
    constexpr int ChunksPerField = 10;
    size_t MostPending = 0;
    for (int Field = 0; Field < Fields; ++Field)
        for (int I = 0; I < ChunksPerField; ++I) {
            // Each field is its own port field "Caller N" and gets 10 chunks of 60000 bytes,
            // 600000 per message. The peak pending size is sampled after every fragment.
            Feed({"1|4|Caller " + std::to_string(Field) + "|+|" + Chunk});
            MostPending = std::max(MostPending, FAssembler.PendingBytes());
        }
    EXPECT_LE(MostPending, TTraceFeedAssembler::MaxPendingBytes);
    std::vector<std::string> Last;
    for (int Field = 0; Field < Fields; ++Field)
        Last.push_back("2|4|Caller " + std::to_string(Field) + "|*||PortID=3");
    const auto Events = Feed(Last);
    // Integer division counts the whole 600000-byte messages that fit under the bound; every other
    // message is dropped and counted.
    const size_t Fit = TTraceFeedAssembler::MaxPendingBytes / (Chunk.size() * ChunksPerField);
    EXPECT_EQ(Events.size(), Fit);
    for (const auto& Event : Events)
        EXPECT_EQ(Event.Port, Port("Port 3"));
    EXPECT_EQ(FAssembler.DroppedCount(), Fields - Fit);
    EXPECT_EQ(Reported, Fields - Fit);
    EXPECT_EQ(FAssembler.PendingBytes(), 0u);
}

// A message reads as module, number and parameters separated by commas, with quotes and
// surrounding spaces stripped. "%1" is replaced before "%10", so the latter becomes "a0". An
// unknown number gives "", and text without a numeric second field, or with -1 there, stays
// unchanged.
TEST(DisplayTextDecoder, DecodesReferences) {
    const std::map<std::string, std::string> Strings{
        {"PhraseDemo_1200", "Calling %1 at %2"},
        {"Ten_1", "%1|%2|%10"},
    };
    TDisplayTextDecoder Decoder([&](std::string_view Module, int32_t Number) {
        const auto It = Strings.find(std::string(Module) + "_" + std::to_string(Number));
        return std::optional<std::string>(It == Strings.end() ? "" : It->second);
    });
    struct TCase {
        const char* Message;
        const char* Expected;
    };
    const TCase Cases[] = {
        {"PhraseDemo,1200,'John',12:00", "Calling John at 12:00"},
        {"\"PhraseDemo\", 1200 ,\"Ann\", 9:30 ", "Calling Ann at 9:30"},
        // "%1" is filled first and also takes the start of "%10".
        {"Ten,1,a,b,c,d,e,f,g,h,i,j", "a|b|a0"},
        {"PhraseDemo,1201,x", ""},        // no such number
        {"Hello, world", "Hello, world"}, // no reference
        {"PhraseDemo,-1,x", "PhraseDemo,-1,x"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Message);
        EXPECT_EQ(Decoder.DecodeDisplayText(Case.Message), Case.Expected);
    }
}

TEST(DisplayTextDecoder, AMissingModuleShowsItsFirstMessageForTheSameNumber) {
    int Lookups = 0;
    TDisplayTextDecoder Decoder([&](std::string_view, int32_t) {
        ++Lookups;
        return std::optional<std::string>();
    });
    // The missing module caches the first message as the text for Missing/7, so the second message
    // is answered from the cache without a lookup.
    EXPECT_EQ(Decoder.DecodeDisplayText("Missing,7,first"), "Missing,7,first");
    EXPECT_EQ(Decoder.DecodeDisplayText("Missing,7,second"), "Missing,7,first");
    EXPECT_EQ(Decoder.DecodeDisplayText("Missing,8,other"), "Missing,8,other");
    // One lookup for Missing/7 and one for Missing/8.
    EXPECT_EQ(Lookups, 2);
    EXPECT_EQ(Decoder.CachedTextCount(), 2u);
}

TEST(DisplayTextDecoder, WithoutAServerMessagesStayAsTheyCame) {
    // Built without a lookup, the decoder leaves messages as they came and caches nothing.
    TDisplayTextDecoder Decoder;
    EXPECT_EQ(Decoder.DecodeDisplayText("PhraseDemo,1200,'John',12:00"),
              "PhraseDemo,1200,'John',12:00");
    EXPECT_EQ(Decoder.CachedTextCount(), 0u);
}

TEST(DisplayTextDecoder, ReadsTheServersStringModules) {
    const std::filesystem::path Folder =
        std::filesystem::path(testing::TempDir()) / "trace-feed-strings" / "ENU";
    std::filesystem::create_directories(Folder);
    // The module file holds "number=text" lines and is named after the module.
    std::ofstream(Folder / "PhraseDemo.strings") << "1200=Calling %1 at %2\n";
    TStringModules Modules;
    std::optional<std::string> Localized = Folder.string();
    // The lookup reads modules from the folder the callable returns at the time of the lookup.
    TDisplayTextDecoder Decoder(StringModulesLookup(Modules, [&] { return Localized; }));
    EXPECT_EQ(Decoder.DecodeDisplayText("PhraseDemo,1200,'John',12:00"), "Calling John at 12:00");
    // The module name matches whatever its case.
    EXPECT_EQ(Decoder.DecodeDisplayText("phrasedemo,1200,'John',12:00"), "Calling John at 12:00");
    EXPECT_EQ(Decoder.DecodeDisplayText("Absent,5,x"), "Absent,5,x");
    std::filesystem::remove_all(Folder.parent_path());
}

// Each entry in Lookups counts cache misses for one key, since the decoder calls the lookup only
// for texts it does not hold.
TEST(DisplayTextDecoder, TheCacheKeepsTheTextsUsedMostRecentlyWithinItsBounds) {
    std::map<std::string, int> Lookups;
    size_t TextSize = 10;
    TDisplayTextDecoder Decoder([&](std::string_view Module, int32_t Number) {
        ++Lookups[std::string(Module) + "_" + std::to_string(Number)];
        return std::optional<std::string>(std::string(TextSize, 't') + "%1");
    });
    const auto Decode = [&](int Number) {
        return Decoder.DecodeDisplayText("M," + std::to_string(Number) + ",x");
    };
    // More keys than the cache holds, the first one used again all along.
    const int Keys = static_cast<int>(TDisplayTextDecoder::MaxCachedTexts) + 100;
    for (int Number = 1; Number <= Keys; ++Number) {
        EXPECT_EQ(Decode(Number), std::string(TextSize, 't') + "x");
        // Using key 1 after every new key keeps it the most recently used, so eviction always
        // takes older keys. MaxCachedTexts + 100 keys therefore evict exactly 100.
        Decode(1);
    }
    EXPECT_EQ(Decoder.CachedTextCount(), TDisplayTextDecoder::MaxCachedTexts);
    EXPECT_EQ(Decoder.EvictedTextCount(), 100u);
    EXPECT_EQ(Lookups["M_1"], 1); // used most recently: never put out
    Decode(2);                    // put out long ago: looked up again
    EXPECT_EQ(Lookups["M_2"], 2);

    // Large texts: the byte bound holds, and a text above it is used uncached.
    TextSize = TDisplayTextDecoder::MaxCacheBytes / 3;
    for (int Number = 1; Number <= 10; ++Number)
        Decode(100000 + Number);
    EXPECT_LE(Decoder.CachedBytes(), TDisplayTextDecoder::MaxCacheBytes);
    EXPECT_GE(Decoder.CachedTextCount(), 2u);
    // The text is longer than the whole cache, so it is used without being cached. After "%1"
    // becomes "x" it is TextSize + 1 characters long, cut to MaxDisplayTextSize with a marker
    // naming the rest.
    TextSize = TDisplayTextDecoder::MaxCacheBytes + 1;
    EXPECT_EQ(Decode(200000), std::string(MaxDisplayTextSize, 't') +
                                  TextCutMarker(TextSize + 1 - MaxDisplayTextSize));
    EXPECT_LE(Decoder.CachedBytes(), TDisplayTextDecoder::MaxCacheBytes);
}

TEST(DisplayTextDecoder, ReferencesThatNameEachOtherStaySmall) {
    // "%1,1,%2%2,%3%3,...": one datagram of about 300 bytes that would double
    // the text on every parameter, through a module that is missing (the
    // message is its own text) and one whose text names the first parameter.
    std::string Bomb = "%1,1";
    // Each parameter after the first names one of %1 to %9 twice, so plain expansion would double
    // the text again and again.
    for (int I = 2; I <= 60; ++I)
        Bomb += ",%" + std::to_string(I % 9 + 1) + "%" + std::to_string(I % 9 + 1);
    ASSERT_LT(Bomb.size(), 400u);
    for (const bool ModuleMissing : {true, false}) {
        SCOPED_TRACE(ModuleMissing ? "module missing" : "text %1%1");
        TDisplayTextDecoder Decoder([&](std::string_view, int32_t) {
            // In the second pass every reference resolves to a text that repeats the first
            // parameter.
            return ModuleMissing ? std::optional<std::string>() : "%1%1";
        });
        for (int Again = 0; Again < 3; ++Again)
            EXPECT_LE(Decoder.DecodeDisplayText(Bomb).size(), 4 * Bomb.size());
    }
}

// Datagrams through the jitter buffer on clocks the test moves: numbers that
// arrive out of order within one millisecond come out in order, so fragments
// join the right way round.
TEST(TraceFeedThroughJitterBuffer, OutOfOrderDatagramsComeOutInOrder) {
    double NowMs = 0;
    // NowMs drives both clocks the buffer reads: the TDateTime wall time and a steady_clock point
    // in microseconds.
    TJitterBuffer Buffer([&] { return 46000.5 + NowMs / MSecsPerDay; },
                         [&] {
                             return std::chrono::steady_clock::time_point(
                                 std::chrono::microseconds(static_cast<int64_t>(NowMs * 1000)));
                         });
    auto Offer = [&](const std::string& Bytes, double AtMs) {
        NowMs = AtMs;
        auto Datagram = std::get<TTraceDatagram>(ParseTraceDatagram(Bytes));
        const int64_t Sequence = Datagram.Sequence;
        // The buffer is given the datagram's sequence number and releases items in that order.
        Buffer.Add(MakeTraceFeedJitterData(Buffer, std::move(Datagram)),
                   46000.5 + NowMs / MSecsPerDay, Sequence);
    };
    TCustomPortItem Port2;
    TTraceFeedAssembler Assembler(
        [&](const std::string& Name) { return Name == "Port 2" ? &Port2 : nullptr; });
    std::vector<std::string> Texts;
    auto Drain = [&] {
        while (auto Item = Buffer.Pop())
            if (auto Event = Assembler.ProcessDatagram(*Item, EventTime))
                Texts.push_back(Event->Text);
    };
    Offer("10|1|Port 2|*|first", 0);
    Drain();
    // 13, 12 and 11 arrive within 0.4 ms. After 10, the drain releases 11, 12 and 13 in order, so
    // the fragments join into "State - Playing!".
    Offer("13|1|Port 2|*|!", 5);
    Offer("12|3|Port 2|+|ying", 5.2);
    Offer("11|3|Port 2|+|State - Pla", 5.4);
    Drain();
    Offer("14|1|Port 2|*|last", 6);
    Drain();
    EXPECT_EQ(Texts, (std::vector<std::string>{"first", "State - Playing!", "last"}));
    // An unsigned sender going past 7FFFFFFF: 80000000 reads as a lower number,
    // a stale one to the buffer until its late window has passed.
    Offer("7FFFFFFF|1|Port 2|*|high", 10);
    NowMs = 110; // past the wait for the numbers in between
    // Drains at 110 ms, after the wait for the missing numbers, so "high" is released.
    Drain();
    // 80000000 reads as -2147483648, below the last released number. The buffer treats it as stale
    // and does not hold it, so nothing new is delivered and the buffer stays empty.
    Offer("80000000|1|Port 2|*|wrapped", 111);
    Drain();
    EXPECT_EQ(Texts.back(), "high");
    EXPECT_EQ(Buffer.Count(), 0);
}

} // namespace
} // namespace tessaline::test
