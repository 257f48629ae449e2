// The process-wide settings registry. Keys are unique per test: the registry
// lives as long as the process.
#include "platform/Exception.h"
#include "platform/ReadWriteLock.h"
#include "settings/UtlGlobalSettings.h"

#include "support/ExceptionMessage.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace tessaline {
namespace {

using test::MessageOf;

// Registering the same name and section again returns the first object and stores the new default,
// so the value reads 3000 both as an integer and as text.
TEST(GlobalSettingsTest, SecondRegistrationReturnsTheSameObjectWithTheNewDefault) {
    TGlobalSetting* First = RegisterIntegerSetting("MaxWindowsTraces", "Logging", 2000, false);
    TGlobalSetting* Second = RegisterIntegerSetting("MaxWindowsTraces", "Logging", 3000, false);
    EXPECT_EQ(First, Second);
    EXPECT_EQ(Second->AsInteger(), 3000);
    EXPECT_EQ(Second->Value(), "3000");
    EXPECT_EQ(Second->SettingType(), gstInteger);
}

TEST(GlobalSettingsTest, RegistrationErrorsCarryTheirMessages) {
    RegisterIntegerSetting("TypeClash", "Reg", 1, false);
    EXPECT_EQ(MessageOf([] { RegisterBooleanSetting("TypeClash", "Reg", true, false); }),
              "Already created setting [TypeClash | Reg] is not a Boolean setting, but a "
              "Integer setting");
    // RegisterGlobalSetting with false refuses an existing key, while with true it returns the
    // existing setting, found without regard to letter case.
    EXPECT_EQ(MessageOf([] { RegisterGlobalSetting("TypeClash", "Reg", false); }),
              "Global settings [TypeClash | Reg] already exists");
    EXPECT_EQ(RegisterGlobalSetting("typeclash", "REG", true),
              FindGlobalSetting("TypeClash", "Reg"));
    EXPECT_EQ(MessageOf([] { FindGlobalSettingOfType("TypeClash", "Reg", gstString); }),
              "Global setting [TypeClash | Reg] is not a String setting, but a Integer setting");
    // A typed read of a registered key that has another type throws instead of returning the
    // default.
    EXPECT_EQ(MessageOf([] { ReadStringSetting("TypeClash", "Reg", "d"); }),
              "Global setting [TypeClash | Reg] is not a String setting, but a Integer setting");
    EXPECT_EQ(RegisterIntegerSetting("TypeClash", "Reg", 1, false)->AsInteger(), 1)
        << "the failures changed nothing";
}

TEST(GlobalSettingsTest, KeysIgnoreLetterCase) {
    TGlobalSetting* Setting = RegisterStringSetting("CaseName", "CaseSection", "v", false);
    EXPECT_EQ(FindGlobalSetting("CASENAME", "casesection"), Setting);
    EXPECT_EQ(FindGlobalSetting("CaseSection", "CaseName"), nullptr) << "Name comes first";
    EXPECT_EQ(ReadStringSetting("casename", "CASESECTION", "d"), "v");
    // A key that was never registered reads as the given default.
    EXPECT_EQ(ReadStringSetting("NeverRegistered", "CaseSection", "d"), "d");
}

// AsBoolean is true only for the exact text "True". AsInteger parses only a whole decimal within
// int32, so "2147483648", " 5", "12abc" and "" read 0, and AsString returns the text unchanged.
TEST(GlobalSettingsTest, ValueAccessorsConvertTheText) {
    TGlobalSetting Setting("Accessors", "Test");
    const struct {
        const char* Value;
        bool Boolean;
        int32_t Integer;
    } Cases[] = {
        {"True", true, 0},   {"TRUE", false, 0},       {"true", false, 0},
        {"False", false, 0}, {"42", false, 42},        {"-2147483648", false, INT32_MIN},
        {"12abc", false, 0}, {"2147483648", false, 0}, {"", false, 0},
        {" 5", false, 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Value);
        Setting.SetString(Case.Value);
        EXPECT_EQ(Setting.AsBoolean(), Case.Boolean);
        EXPECT_EQ(Setting.AsInteger(), Case.Integer);
        EXPECT_EQ(Setting.AsString(), Case.Value);
    }
    // SetBoolean and SetInteger store text in the same forms the accessors read.
    Setting.SetBoolean(false);
    EXPECT_EQ(Setting.Value(), "False");
    Setting.SetInteger(-12);
    EXPECT_EQ(Setting.Value(), "-12");
}

// Four threads ensure the same 200 keys in the same order, and each key must yield one object
// whichever thread created it, so every thread's list matches the first position by position.
TEST(GlobalSettingsTest, ConcurrentRegistrationListsEachKeyOnce) {
    constexpr int Threads = 4;
    constexpr int Keys = 200;
    std::vector<std::vector<TGlobalSetting*>> Seen(Threads);
    std::vector<std::thread> Workers;
    for (int T = 0; T < Threads; ++T)
        Workers.emplace_back([T, &Seen] {
            for (int K = 0; K < Keys; ++K)
                Seen[T].push_back(
                    EnsureGlobalSetting("Concurrent" + std::to_string(K), "Race", gstString, true));
        });
    for (std::thread& Worker : Workers)
        Worker.join();
    for (int K = 0; K < Keys; ++K)
        for (int T = 1; T < Threads; ++T)
            EXPECT_EQ(Seen[T][K], Seen[0][K]);
}

TEST(GlobalSettingsTest, TheRegistryLockAllowsReadsUnderTheWriteLock) {
    RegisterBooleanSetting("UnderLock", "Test", true, false);
    // The write lock is held on this thread, so the lookup below must return rather than block on
    // that lock.
    TWriteGuard Guard(SettingRegistryLock());
    EXPECT_NE(FindGlobalSetting("UnderLock", "Test"), nullptr);
}

} // namespace
} // namespace tessaline
