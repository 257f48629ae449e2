// The local server's traces: masks and switch names read with their defaults,
// a mask written together with the log manager's signal, the signal's time and
// its zone bias, and stores that refuse the write.
#include "server/TolvaDiagLocal.h"
#include "platform/FileLock.h"
#include "platform/RegistryError.h"
#include "server/DiagnosticGridTime.h"

#include "TolvaLocalTestSupport.h"
#include "support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

namespace tessaline {
namespace {

using namespace std::chrono_literals;
using namespace TolvaLocalKeys;
using test::TolvaLocalTest;

constexpr const char* MonitorTrace = "VuvazuZadezo to Monitor";
// One hour as a fraction of a TDateTime day, for checking hour shifts.
constexpr double HourOfDay = 1.0 / 24.0;

// Sets the process's time zone for one test and restores it afterwards.
class TZoneScope {
public:
    // Saves the current TZ if there is one, sets Zone and calls tzset so the C library's
    // local-time functions use it at once.
    explicit TZoneScope(const char* Zone) {
        if (const char* Old = std::getenv("TZ"))
            FOld = Old;
        ::setenv("TZ", Zone, 1);
        ::tzset();
    }
    // Restores the saved TZ, or removes TZ if none was set, and calls tzset again so later tests
    // see the original zone.
    ~TZoneScope() {
        if (FOld)
            ::setenv("TZ", FOld->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Not copyable: a copy would restore the zone a second time.
    TZoneScope(const TZoneScope&) = delete;
    TZoneScope& operator=(const TZoneScope&) = delete;

private:
    std::optional<std::string> FOld;
};

class TolvaDiagLocalTest : public TolvaLocalTest {
protected:
    // Empty when the signal value is missing or when its bytes do not decode.
    std::optional<TDateTime> WrittenSignal() {
        const auto Bytes = FSeed.ReadBytes(BroadcastKey, DiagnosticGridTimeSet);
        return Bytes ? DecodeDiagnosticGridTime(*Bytes) : std::nullopt;
    }
};

TEST_F(TolvaDiagLocalTest, LoadReadsMasksAndNamesWithTheirDefaults) {
    struct TCase {
        std::optional<uint32_t> DefaultFlags, Flags;
        uint32_t ExpectedDefault, ExpectedFlags;
    };
    // A missing DefaultFlags reads as 0; a present Flags is used as it is, up to the whole 32-bit
    // value 0xFFFFFFFF.
    const TCase Cases[] = {
        {std::nullopt, std::nullopt, 0, 0},
        {0x0F, std::nullopt, 0x0F, 0x0F}, // Flags missing: the default mask
        {std::nullopt, 0x1C00, 0, 0x1C00},
        {0x0F, 0xFFFFFFFF, 0x0F, 0xFFFFFFFF},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.ExpectedFlags);
        // Deleting and recreating the trace key clears the previous case's values, so each case
        // starts with no masks.
        FSeed.DeleteKey(TraceKey(MonitorTrace));
        FSeed.Update([](TRegistryTree& Tree) {
            Tree.CreateKey(std::string(DiagnosticGridKey) + "\\" + MonitorTrace);
            return true;
        });
        if (Case.DefaultFlags)
            SeedInteger(TraceKey(MonitorTrace), DefaultFlags, *Case.DefaultFlags);
        if (Case.Flags)
            SeedInteger(TraceKey(MonitorTrace), Flags, *Case.Flags);
        TTolvaDiagLocal Diag(MonitorTrace, FSeed);
        Diag.Load();
        EXPECT_EQ(Diag.DefaultFlags(), Case.ExpectedDefault);
        EXPECT_EQ(Diag.Flags(), Case.ExpectedFlags);
    }

    // Switch names are string values named by bit number; a bit with no string name reads as
    // Reserved.
    SeedString(TraceKey(MonitorTrace), "0", "Errors");
    SeedString(TraceKey(MonitorTrace), "31", "Everything");
    SeedInteger(TraceKey(MonitorTrace), "5", 5); // not a string: missing
    TTolvaDiagLocal Diag(MonitorTrace, FSeed);
    Diag.Load();
    EXPECT_EQ(Diag.Micro(0).Name(), "Errors");
    // Bit 5 holds an integer, so it falls back to Reserved just like bit 10, which has no value at
    // all.
    EXPECT_EQ(Diag.Micro(5).Name(), "Reserved");
    EXPECT_EQ(Diag.Micro(10).Name(), "Reserved");
    EXPECT_EQ(Diag.Micro(31).Name(), "Everything");
}

TEST_F(TolvaDiagLocalTest, RefreshReadsTheMasksButNotTheNames) {
    SeedString(TraceKey(MonitorTrace), "10", "Prompt names");
    SeedInteger(TraceKey(MonitorTrace), DefaultFlags, 1);
    TTolvaDiagLocal Diag(MonitorTrace, FSeed);
    // Refresh reads the masks but not the names, so bit 10 keeps an empty name; with Flags missing
    // it takes DefaultFlags, 1.
    Diag.Refresh();
    EXPECT_EQ(Diag.DefaultFlags(), 1u);
    EXPECT_EQ(Diag.Flags(), 1u);
    EXPECT_EQ(Diag.Micro(10).Name(), "");

    // Seeding Flags after the first Refresh shows that a second Refresh picks up changes in the
    // store.
    SeedInteger(TraceKey(MonitorTrace), Flags, 0x400);
    Diag.Refresh();
    EXPECT_EQ(Diag.Flags(), 0x400u);
}

// Records, after each Apply, the mask and the signal the store then holds.
class TRecordingDiag : public TTolvaDiagLocal {
public:
    TRecordingDiag(TRegistryStore& Store, std::vector<uint32_t>& Masks, int& Signals)
        : TTolvaDiagLocal(MonitorTrace, Store), FStore(Store), FMasks(Masks), FSignals(Signals) {}
    // Deletes the signal before the base Apply so its presence afterwards proves this Apply wrote
    // it, then reads back the mask the store now holds.
    void Apply() override {
        FStore.DeleteValue(BroadcastKey, DiagnosticGridTimeSet);
        TTolvaDiagLocal::Apply();
        FMasks.push_back(FStore.ReadInteger(Key(), TolvaLocalKeys::Flags).value_or(0));
        FSignals += FStore.ReadBytes(BroadcastKey, DiagnosticGridTimeSet).has_value() ? 1 : 0;
    }

private:
    TRegistryStore& FStore;
    std::vector<uint32_t>& FMasks;
    int& FSignals;
};

TEST_F(TolvaDiagLocalTest, EachSwitchOfAGroupWritesTheMaskAndTheSignal) {
    SeedInteger(TraceKey(MonitorTrace), Flags, 1);
    std::vector<uint32_t> Masks;
    int Signals = 0;
    TRecordingDiag Diag(FSeed, Masks, Signals);
    Diag.Refresh();
    // Enabling the group sets bits 10, 11 and 12 one switch at a time, each with its own Apply: 1
    // | 0x400 = 0x401, then | 0x800 = 0xC01, then | 0x1000 = 0x1C01.
    TTolvaMacroDiag Group;
    for (const int32_t Bit : {10, 11, 12})
        Group.Add(Diag.Micro(Bit));
    Group.SetEnabled(true);
    EXPECT_EQ(Masks, (std::vector<uint32_t>{0x401, 0xC01, 0x1C01}));
    EXPECT_EQ(Signals, 3);
    // The mask is written as a 32-bit value.
    EXPECT_EQ(FSeed.ReadValue(TraceKey(MonitorTrace), Flags), TRegistryValue::FromInteger(0x1C01));
}

TEST_F(TolvaDiagLocalTest, TheSignalIsNowShiftedByTheZoneBiasInWholeHours) {
    struct TCase {
        const char* Zone;
        int32_t Bias;
    };
    // Zones in POSIX TZ form; the expected bias in minutes has the same sign as the POSIX offset,
    // so IST-5:30 gives -330 and a zone 9:30 behind UTC gives 570.
    const TCase Cases[] = {{"UTC0", 0}, {"IST-5:30", -330}, {"<-0930>9:30", 570}};
    SeedInteger(TraceKey(MonitorTrace), Flags, 0);
    TTolvaDiagLocal Diag(MonitorTrace, FSeed);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Zone);
        const TZoneScope Zone(Case.Zone);
        EXPECT_EQ(LocalTimeZoneBias(), Case.Bias);
        // Now() is sampled before and after Apply, so the written signal must lie between the two
        // shifted times instead of matching one exact instant.
        const TDateTime Before = DiagnosticGridTime(Now(), Case.Bias);
        Diag.Apply();
        const TDateTime After = DiagnosticGridTime(Now(), Case.Bias);
        const std::optional<TDateTime> Written = WrittenSignal();
        ASSERT_TRUE(Written);
        EXPECT_GE(*Written, Before);
        EXPECT_LE(*Written, After);
        // The stored signal is the 8-byte encoding of the double.
        EXPECT_EQ(FSeed.ReadBytes(BroadcastKey, DiagnosticGridTimeSet)->size(), 8u);
    }
}

TEST(DiagnosticGridTime, BiasCountsInWholeHoursTruncatedTowardZero) {
    const TDateTime Local = 45000.5; // noon
    struct TCase {
        int32_t Bias;
        int Hours;
    };
    // The bias in minutes becomes whole hours truncated toward zero before it is added: -330 gives
    // -5, 59 and -59 give 0, 570 gives 9, -780 gives -13.
    const TCase Cases[] = {{-330, -5}, {0, 0},    {59, 0},  {-59, 0},
                           {60, 1},    {-60, -1}, {570, 9}, {-780, -13}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Bias);
        EXPECT_DOUBLE_EQ(DiagnosticGridTime(Local, Case.Bias), Local + Case.Hours * HourOfDay);
    }
}

TEST(DiagnosticGridTime, EightLittleEndianBytesOfTheDouble) {
    // 1.5 is 0x3FF8000000000000.
    EXPECT_EQ(DiagnosticGridTimeBytes(1.5), std::string("\0\0\0\0\0\0\xF8\x3F", 8));
    // Decoding the encoding of a value gives that value back exactly.
    EXPECT_EQ(DecodeDiagnosticGridTime(DiagnosticGridTimeBytes(45000.25)), 45000.25);
    // Seven bytes is one too few, so decoding gives no value.
    EXPECT_EQ(DecodeDiagnosticGridTime("1234567"), std::nullopt);
}

TEST_F(TolvaDiagLocalTest, AStoreThatRefusesTheWriteIsReportedAndLosesNothing) {
    SeedInteger(TraceKey(MonitorTrace), Flags, 1);
    // The file as it stands before the failed writes, to show later that nothing was lost.
    const std::string Before = test::ReadWholeFile(FFileName);

    // A trace the server does not have: its key is not made for it.
    TTolvaDiagLocal Unknown("No such trace", FSeed);
    // Apply for a trace whose key does not exist must fail with this message rather than create
    // the key.
    Unknown.SetFlags(2);
    EXPECT_EQ(test::MessageOf([&] { Unknown.Apply(); }), "Cannot open the registry key " +
                                                             TraceKey("No such trace") + " of " +
                                                             FFileName + " for writing");

    // A store whose lock another writer holds.
    TRegistryStore Store(FFileName, 20ms);
    TTolvaDiagLocal Diag(MonitorTrace, Store);
    Diag.SetFlags(2);
    {
        // Holding the lock file for the whole block makes the store's own lock attempt time out;
        // only the start of the message is fixed.
        const TFileLock Held(FFileName + ".lock", 0ms);
        EXPECT_EQ(test::MessageOf([&] {
                      Diag.Apply();
                  }).rfind("Cannot write the registry store " + FFileName + ": ", 0),
                  0u);
    }

    // A damaged store.
    const std::string Damaged = Before + "garbage\n";
    // Appended garbage makes the file unreadable; Apply and Refresh must both report it and leave
    // the file byte for byte as it was.
    test::WriteWholeFile(FFileName, Damaged);
    const std::string Expected = "The registry store " + FFileName + " is damaged";
    EXPECT_EQ(test::MessageOf([&] { Diag.Apply(); }).substr(0, Expected.size()), Expected);
    EXPECT_EQ(test::MessageOf([&] { Diag.Refresh(); }).substr(0, Expected.size()), Expected);
    EXPECT_EQ(test::ReadWholeFile(FFileName), Damaged);

    // With the original file back, the mask is still 1 and no failed Apply left a signal behind.
    test::WriteWholeFile(FFileName, Before);
    EXPECT_EQ(FSeed.ReadInteger(TraceKey(MonitorTrace), Flags), 1u);
    EXPECT_FALSE(FSeed.ReadBytes(BroadcastKey, DiagnosticGridTimeSet));
}

} // namespace
} // namespace tessaline
