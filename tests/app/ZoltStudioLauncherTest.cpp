// Zolt Studio's launch: the program from the registry store, the state as its
// arguments, and the warning whenever it cannot be started.
#include "app/ZoltStudioLauncher.h"
#include "platform/RegistryStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

// The single warning OpenZoltStudio returns in every failing case here: no value, an empty path, a
// path to nothing, a folder, a damaged store, and a starter that reports failure.
const QString NotInstalled = QStringLiteral("Zolt Studio does not appear to be installed.");

// What the fake starter received: the program and arguments of its latest call and how many calls
// it got, so Count stays 0 when the launcher never tries to start.
struct TStarted {
    QString Program;
    QStringList Arguments;
    int Count = 0;
};

TEST(ZoltStudioLauncher, StartsTheRegisteredProgramOrWarns) {
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const std::string Program = Folder.path().toStdString() + "/zolt studio";
    // Creates an empty regular file, so the "installed" path names something that exists; the
    // space in its name must survive in the one program path the starter receives.
    QFile(QString::fromStdString(Program)).open(QIODevice::WriteOnly);
    struct TCase {
        const char* Name;
        std::optional<std::string> Path; // absent: no value written
        bool StarterWorks;
        bool Started;
    };
    // Only the last two cases name the real file, so they are the only ones that reach the
    // starter; "cannot start" shows that a starter returning false yields the same warning as no
    // installation.
    const std::vector<TCase> Cases = {
        {"not registered", std::nullopt, true, false},
        {"empty path", std::string(), true, false},
        {"missing file", Folder.path().toStdString() + "/gone", true, false},
        {"a folder", Folder.path().toStdString(), true, false},
        {"installed", Program, true, true},
        {"cannot start", Program, false, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case gets its own store file named after the case, so a value written in one case
        // is never read in the next.
        TRegistryStore Store(Folder.path().toStdString() + "/" + Case.Name + ".reg");
        if (Case.Path)
            Store.WriteValue(ZoltStudioKey, "Path", TRegistryValue::FromString(*Case.Path));
        TStarted Started;
        const QString Warning = OpenZoltStudio(Store, "Greeting", "Main Menu",
                                               [&](const QString& P, const QStringList& A) {
                                                   // Counting on from the previous Count means a second
                                                   // start in one case would show as 2 and fail the
                                                   // expectation of exactly one.
                                                   Started = {P, A, Started.Count + 1};
                                                   return Case.StarterWorks;
                                               });
        EXPECT_EQ(Warning, Case.Started ? QString() : NotInstalled);
        // The starter is expected only when the registered path is the real file; for an empty,
        // absent, unknown or folder path the launcher gives up before starting anything. A nullopt
        // Path compares unequal to Program.
        const bool Tried = Case.Path && Case.Path == Program;
        EXPECT_EQ(Started.Count, Tried ? 1 : 0);
        if (Tried) {
            EXPECT_EQ(Started.Program, QString::fromStdString(Program));
            // The first name is passed with a comma after it and the second name is a separate
            // argument, so "Greeting" and "Main Menu" arrive as "Greeting," and "Main Menu".
            EXPECT_EQ(Started.Arguments,
                      (QStringList{QStringLiteral("Greeting,"), QStringLiteral("Main Menu")}));
        }
    }
}

TEST(ZoltStudioLauncher, DamagedStoreIsNoInstalledEditor) {
    QTemporaryDir Folder;
    const QString Name = Folder.path() + QStringLiteral("/damaged.reg");
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    // The store is opened on text that is not a registry file, and it must read as holding no
    // editor path rather than anything the launcher would start.
    File.write("this is not a registry file\n[[[\n");
    File.close();
    TRegistryStore Store(Name.toStdString());
    int Starts = 0;
    EXPECT_EQ(OpenZoltStudio(Store, "A", "",
                             [&](const QString&, const QStringList&) {
                                 ++Starts;
                                 return true;
                             }),
              NotInstalled);
    EXPECT_EQ(Starts, 0);
}

TEST(ZoltStudioLauncher, ArgumentsKeepTheCommandLinesShape) {
    // An empty second name still yields an empty second argument rather than being dropped.
    EXPECT_EQ(ZoltStudioArguments("A", ""), (QStringList{QStringLiteral("A,"), QString()}));
    EXPECT_EQ(ZoltStudioArguments("Main Menu", "x!y"),
              (QStringList{QStringLiteral("Main Menu,"), QStringLiteral("x!y")}));
}

} // namespace
