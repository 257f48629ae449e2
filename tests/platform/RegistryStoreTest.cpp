// The registry store file shared by Tessaline and the simulated server: typed
// values, case-blind keys and names, absent values, deletion, writers in two
// processes, damaged, locked and unwritable files, and where the file lives.
#include "platform/RegistryStore.h"
#include "platform/FileLock.h"
#include "platform/RegistryError.h"
#include "platform/RegistryLocation.h"

#include "TempFolder.h"
#include "support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessaline {
namespace {

using namespace std::chrono_literals;

// MonitorsKey lies below OvMgrKey, which lets tests check that writing a key makes its parents
// exist.
constexpr const char* OvMgrKey = "SOFTWARE\\Quenmark\\QmOvMgr\\1.0";
constexpr const char* MonitorsKey = "SOFTWARE\\Quenmark\\QmOvMgr\\1.0\\ExternalMonitors";
constexpr const char* GridKey = "SOFTWARE\\Quenmark\\QmLogMgr\\1.0\\Diagnostic Grid";

class RegistryStoreTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder. It is declared before FFileName, whose initialiser
    // uses it, so it is built first. The store file inside it exists only once something is
    // written.
    test::TTempFolder FFolder;
    std::string FFileName = FFolder.File("TolvaRegistry");
};

// Every case is written by one store object and read by a second one on the same file. The
// explicit lengths keep the NUL byte in the string and the zero bytes in the binary value.
TEST_F(RegistryStoreTest, EachTypeReadsBackFromTheFile) {
    const struct {
        const char* Name;
        TRegistryValue Value;
    } Cases[] = {
        {"SelectedDisplayLanguage", TRegistryValue::FromString("ENU")},
        {"Odd text", TRegistryValue::FromString(std::string("a\nb\\c=[#\0\xff", 10))},
        {"", TRegistryValue::FromString("")},
        {"Version Number", TRegistryValue::FromInteger(0x00050000)},
        {"Largest", TRegistryValue::FromInteger(4294967295u)},
        {"Zero", TRegistryValue::FromInteger(0)},
        {"Diagnostic Grid Time Set",
         TRegistryValue::FromBytes(std::string("\x00\x01\x7f\x80\xff\n\r\\", 8))},
        {"No bytes", TRegistryValue::FromBytes("")},
    };
    {
        TRegistryStore Writer(FFileName);
        for (const auto& Case : Cases)
            Writer.WriteValue("SOFTWARE\\Quenmark", Case.Name, Case.Value);
    }
    TRegistryStore Reader(FFileName);
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(Reader.ReadValue("SOFTWARE\\Quenmark", Case.Name), Case.Value);
        const bool IsString = Case.Value.Type == TRegistryValueType::String;
        const bool IsInteger = Case.Value.Type == TRegistryValueType::Integer;
        const bool IsBytes = Case.Value.Type == TRegistryValueType::Bytes;
        // A value of another type reads as absent through the typed reads.
        EXPECT_EQ(Reader.ReadString("SOFTWARE\\Quenmark", Case.Name).has_value(), IsString);
        EXPECT_EQ(Reader.ReadInteger("SOFTWARE\\Quenmark", Case.Name).has_value(), IsInteger);
        EXPECT_EQ(Reader.ReadBytes("SOFTWARE\\Quenmark", Case.Name).has_value(), IsBytes);
    }
    std::vector<std::string> Names;
    for (const auto& Case : Cases)
        Names.emplace_back(Case.Name);
    // ValueNames lists names in the order they were first written, not sorted:
    // SelectedDisplayLanguage comes before Odd text and the empty name.
    EXPECT_EQ(Reader.ValueNames("SOFTWARE\\Quenmark"), Names);
}

TEST_F(RegistryStoreTest, KeysAndNamesIgnoreLetterCaseAndKeepTheirFirstSpelling) {
    TRegistryStore Store(FFileName);
    Store.WriteValue(OvMgrKey, "ExternalMonitor", TRegistryValue::FromString("1"));
    // The second write's path differs in case and has leading, doubled and trailing backslashes,
    // yet it replaces the first value rather than adding a new one.
    Store.WriteValue("\\software\\QUENMARK\\\\qmovmgr\\1.0\\", "EXTERNALMONITOR",
                     TRegistryValue::FromString("2"));
    EXPECT_EQ(Store.ReadString("Software\\Quenmark\\QmOvMgr\\1.0", "externalmonitor"), "2");
    // The value name and the key names keep the spelling of their first write, as the file text
    // below also shows.
    EXPECT_EQ(Store.ValueNames(OvMgrKey), std::vector<std::string>{"ExternalMonitor"});
    EXPECT_EQ(Store.SubkeyNames("software\\quenmark"), std::vector<std::string>{"QmOvMgr"});
    EXPECT_NE(test::ReadWholeFile(FFileName).find("[SOFTWARE\\Quenmark\\QmOvMgr\\1.0]\n"
                                                  "ExternalMonitor=string:2\n"),
              std::string::npos);
}

TEST_F(RegistryStoreTest, MissingKeysAndValuesReadAsAbsent) {
    // Reads on a store whose file does not exist yet give absent or empty results instead of
    // failing.
    TRegistryStore Store(FFileName);
    EXPECT_FALSE(Store.ReadValue(OvMgrKey, "ExternalMonitor"));
    EXPECT_FALSE(Store.KeyExists(OvMgrKey));
    EXPECT_TRUE(Store.ValueNames(OvMgrKey).empty());
    EXPECT_TRUE(Store.SubkeyNames(GridKey).empty());
    EXPECT_FALSE(std::filesystem::exists(FFileName)); // reading creates nothing

    Store.WriteValue(MonitorsKey, "Tessaline_1", TRegistryValue::FromString("127.0.0.1:20100"));
    EXPECT_FALSE(Store.ReadValue(OvMgrKey, "ExternalMonitor"));
    EXPECT_FALSE(Store.ReadValue(MonitorsKey, "Tessaline_2"));
    EXPECT_TRUE(Store.KeyExists(OvMgrKey)); // a parent of a written key
    // Keys match by whole path components: QmOvMgr\1 is a text prefix of QmOvMgr\1.0 but is not an
    // existing key.
    EXPECT_FALSE(Store.KeyExists("SOFTWARE\\Quenmark\\QmOvMgr\\1"));
}

TEST_F(RegistryStoreTest, RegistrationIsWrittenListedAndDeleted) {
    TRegistryStore Store(FFileName);
    // Update hands one tree to the callback, so the four subkeys and the OvMgrKey value are all
    // set in a single call.
    Store.Update([](TRegistryTree& Tree) {
        for (const char* Trace : {"VuvazuZadezo to Monitor", "arbiter", "Zeta", "Beta"})
            Tree.SetValue(std::string(GridKey) + "\\" + Trace, "DefaultFlags",
                          TRegistryValue::FromInteger(0));
        Tree.SetValue(OvMgrKey, "ExternalMonitor", TRegistryValue::FromString("1"));
        return true;
    });
    // Subkey names are sorted without regard to case, so arbiter comes before Beta, although plain
    // byte order would put every capital first.
    EXPECT_EQ(Store.SubkeyNames(GridKey),
              (std::vector<std::string>{"arbiter", "Beta", "VuvazuZadezo to Monitor", "Zeta"}));

    Store.WriteValue(MonitorsKey, "Tessaline_3120", TRegistryValue::FromString("127.0.0.1:20100"));
    Store.WriteValue(OvMgrKey, "ReadExternalMonitorTrigger", TRegistryValue::FromInteger(1));
    EXPECT_EQ(Store.ReadString(MonitorsKey, "tessaline_3120"), "127.0.0.1:20100");

    // Deletion matches the name without regard to case and returns true because the value was
    // there.
    EXPECT_TRUE(Store.DeleteValue(MonitorsKey, "TESSALINE_3120"));
    EXPECT_FALSE(Store.ReadValue(MonitorsKey, "Tessaline_3120"));
    EXPECT_TRUE(Store.KeyExists(MonitorsKey)); // the key stays for the next monitor
    struct stat Before {};
    ASSERT_EQ(::stat(FFileName.c_str(), &Before), 0);
    // A second delete finds nothing and returns false. The unchanged inode number shows that the
    // file was not replaced.
    EXPECT_FALSE(Store.DeleteValue(MonitorsKey, "Tessaline_3120"));
    struct stat After {};
    ASSERT_EQ(::stat(FFileName.c_str(), &After), 0);
    EXPECT_EQ(After.st_ino, Before.st_ino); // nothing to delete: nothing written

    // A lower-case ancestor path deletes its whole subtree, Diagnostic Grid included, while the
    // sibling branch under OvMgrKey keeps its value.
    EXPECT_TRUE(Store.DeleteKey("software\\quenmark\\qmlogmgr"));
    EXPECT_FALSE(Store.KeyExists(GridKey));
    EXPECT_EQ(Store.ReadString(OvMgrKey, "ExternalMonitor"), "1");
}

TEST_F(RegistryStoreTest, WritingIntoAMissingKeyCanBeRefused) {
    TRegistryStore Store(FFileName);
    const std::string Key = std::string(GridKey) + "\\Gone";
    // With TKeyCreation::OpenExisting, a write into an absent key throws instead of creating the
    // key, and the message names both the key and the file.
    EXPECT_EQ(test::MessageOf([&] {
                  Store.WriteValue(Key, "Flags", TRegistryValue::FromInteger(4),
                                   TKeyCreation::OpenExisting);
              }),
              "Cannot open the registry key " + Key + " of " + FFileName + " for writing");
    EXPECT_FALSE(Store.KeyExists(Key));
}

// Every write is a read-modify-write under the file lock: a writer in another
// process never loses one of ours, and our reads see its values.
TEST_F(RegistryStoreTest, WritersInTwoProcessesLoseNothing) {
    // Each process writes 60 values under its own name prefix, and both sets must be present
    // afterwards, 120 names in all. Started sits in another key and is not counted.
    constexpr int Count = 60;
    TRegistryStore Parent(FFileName);
    Parent.WriteValue(OvMgrKey, "Started", TRegistryValue::FromInteger(1));
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    // The child can report an exception only through its exit status, because a failure raised
    // there cannot reach the parent's test. _exit leaves without running the inherited atexit
    // handlers and static destructors.
    if (Child == 0) {
        int Status = 0;
        try {
            TRegistryStore Store(FFileName);
            for (int I = 0; I < Count; ++I)
                Store.WriteValue(MonitorsKey, "Child " + std::to_string(I),
                                 TRegistryValue::FromInteger(static_cast<uint32_t>(I)));
        } catch (...) {
            Status = 1;
        }
        ::_exit(Status);
    }
    for (int I = 0; I < Count; ++I)
        Parent.WriteValue(MonitorsKey, "Parent " + std::to_string(I),
                          TRegistryValue::FromString(std::to_string(I)));
    int Status = -1;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    // The child must have exited normally with status 0, which means all its writes succeeded.
    ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    for (int I = 0; I < Count; ++I) {
        EXPECT_EQ(Parent.ReadInteger(MonitorsKey, "Child " + std::to_string(I)), I);
        EXPECT_EQ(Parent.ReadString(MonitorsKey, "Parent " + std::to_string(I)), std::to_string(I));
    }
    EXPECT_EQ(Parent.ValueNames(MonitorsKey).size(), 2u * Count);
}

// Two threads write through one store object. Each read right after a thread's own write must see
// it, and no write from either thread may be lost.
TEST_F(RegistryStoreTest, ThreadsShareOneStore) {
    constexpr int Count = 20;
    TRegistryStore Store(FFileName);
    std::vector<std::thread> Writers;
    for (int T = 0; T < 2; ++T)
        Writers.emplace_back([&, T] {
            for (int I = 0; I < Count; ++I) {
                const std::string Name = std::to_string(T) + "_" + std::to_string(I);
                Store.WriteValue(MonitorsKey, Name, TRegistryValue::FromString(Name));
                EXPECT_EQ(Store.ReadString(MonitorsKey, Name), Name);
            }
        });
    for (std::thread& Writer : Writers)
        Writer.join();
    EXPECT_EQ(Store.ValueNames(MonitorsKey).size(), 2u * Count);
}

TEST_F(RegistryStoreTest, DamagedFileIsReportedAndKept) {
    const std::string Damaged = "[SOFTWARE\\Quenmark]\nVersion Number=integer:12\ngarbage\n";
    test::WriteWholeFile(FFileName, Damaged);
    TRegistryStore Store(FFileName);
    const std::string Expected = "The registry store " + FFileName + " is damaged at line 3";
    const std::function<void()> Calls[] = {
        [&] { Store.ReadValue("SOFTWARE\\Quenmark", "Version Number"); },
        [&] { Store.KeyExists("SOFTWARE"); },
        [&] { Store.WriteValue("SOFTWARE", "A", TRegistryValue::FromInteger(1)); },
        [&] { Store.DeleteKey("SOFTWARE"); },
    };
    for (const auto& Call : Calls)
        EXPECT_EQ(test::MessageOf(Call).substr(0, Expected.size()), Expected);
    // No failed call rewrote the damaged file; its text is byte for byte as before.
    EXPECT_EQ(test::ReadWholeFile(FFileName), Damaged);

    // Once someone repairs it, the store reads it again.
    test::WriteWholeFile(FFileName, "[SOFTWARE\\Quenmark]\nVersion Number=integer:12\n");
    // The failure is not remembered: the same store object reads the repaired file.
    EXPECT_EQ(Store.ReadInteger("SOFTWARE\\Quenmark", "Version Number"), 12u);
}

TEST_F(RegistryStoreTest, UnwritableLocationIsReportedAndLosesNothing) {
    // A path under a plain file cannot be written, even by root.
    test::WriteWholeFile(FFolder.File("plain"), "");
    // The parent path is a regular file, so no folder can be made there, and the write fails with
    // a message naming the full store path.
    TRegistryStore UnderFile(FFolder.File("plain/TolvaRegistry"));
    EXPECT_NE(test::MessageOf([&] {
                  UnderFile.WriteValue("K", "N", TRegistryValue::FromInteger(1));
              }).find(FFolder.File("plain/TolvaRegistry")),
              std::string::npos);

    TRegistryStore Store(FFileName);
    Store.WriteValue(OvMgrKey, "ExternalMonitor", TRegistryValue::FromString("1"));
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    // With the folder made read-only, the write fails with a message naming the file, and the
    // value written before stays readable.
    std::filesystem::permissions(FFolder.Path(), std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_exec);
    const std::string Message = test::MessageOf(
        [&] { Store.WriteValue(OvMgrKey, "Other", TRegistryValue::FromString("2")); });
    EXPECT_NE(Message.find(FFileName), std::string::npos) << Message;
    EXPECT_EQ(Store.ReadString(OvMgrKey, "ExternalMonitor"), "1");
}

TEST_F(RegistryStoreTest, AHeldLockTimesOutWritersButNotReaders) {
    // The second argument makes writers wait at most 20 ms for the file lock.
    TRegistryStore Store(FFileName, 20ms);
    Store.WriteValue(OvMgrKey, "ExternalMonitor", TRegistryValue::FromString("1"));
    {
        // Holding the lock file beside the store blocks writers. The read below still succeeds, so
        // reads do not wait for this lock.
        const TFileLock Held(FFileName + ".lock", 0ms);
        const std::string Message = test::MessageOf(
            [&] { Store.WriteValue(OvMgrKey, "Other", TRegistryValue::FromString("2")); });
        EXPECT_EQ(Message, "Cannot write the registry store " + FFileName +
                               ": Timed out after 20 ms waiting for the lock on " + FFileName +
                               ".lock");
        EXPECT_EQ(Store.ReadString(OvMgrKey, "ExternalMonitor"), "1");
    }
    // Once Held goes out of scope the lock is free, and the same write succeeds.
    Store.WriteValue(OvMgrKey, "Other", TRegistryValue::FromString("2"));
    EXPECT_EQ(Store.ReadString(OvMgrKey, "Other"), "2");
}

// Restores one environment variable when the test ends.
class TSavedVariable {
public:
    // Records whether the variable was set and, if so, its text. The std::optional tells an unset
    // variable apart from one set to an empty string.
    explicit TSavedVariable(const char* Name) : FName(Name) {
        if (const char* Value = std::getenv(Name))
            FValue = Value;
    }
    // Puts back the saved text, or removes the variable if it was unset when this object was
    // built.
    ~TSavedVariable() {
        if (FValue)
            ::setenv(FName, FValue->c_str(), 1);
        else
            ::unsetenv(FName);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* FName;
    std::optional<std::string> FValue;
};

TEST_F(RegistryStoreTest, TheFileLivesWhereTheEnvironmentSays) {
    // These are declared before any setenv, so they are destroyed at the end of the test and
    // restore all three variables, HOME included.
    const TSavedVariable Registry("TOLVA_REGISTRY");
    const TSavedVariable Config("XDG_CONFIG_HOME");
    const TSavedVariable Home("HOME");
    ::setenv("HOME", "/home/someone", 1);
    const struct {
        const char* TolvaRegistry;
        const char* ConfigHome;
        const char* Expected;
    } Cases[] = {
        {"/srv/store", "/cfg", "/srv/store"},
        {"", "/cfg//", "/cfg/Tarvolt/TolvaRegistry"},
        {nullptr, "relative", "/home/someone/.config/Tarvolt/TolvaRegistry"},
        {nullptr, nullptr, "/home/someone/.config/Tarvolt/TolvaRegistry"},
    };
    // A non-empty TOLVA_REGISTRY is used as it is, and an empty one counts as unset.
    // XDG_CONFIG_HOME loses its trailing slashes, and a relative one is passed over in favour of
    // the .config folder under HOME.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Expected);
        Case.TolvaRegistry ? ::setenv("TOLVA_REGISTRY", Case.TolvaRegistry, 1)
                           : ::unsetenv("TOLVA_REGISTRY");
        Case.ConfigHome ? ::setenv("XDG_CONFIG_HOME", Case.ConfigHome, 1)
                        : ::unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(RegistryFileName(), Case.Expected);
    }

    const std::string Private = FFolder.File("private/Store");
    ::setenv("TOLVA_REGISTRY", Private.c_str(), 1);
    // A store opened on RegistryFileName() writes where TOLVA_REGISTRY points, as a store opened
    // directly on that path reads the value back.
    TRegistryStore(RegistryFileName())
        .WriteValue(OvMgrKey, "ExternalMonitor", TRegistryValue::FromString("1"));
    EXPECT_EQ(TRegistryStore(Private).ReadString(OvMgrKey, "ExternalMonitor"), "1");
}

} // namespace
} // namespace tessaline
