/*
 * Tests TTolva's base behaviour with no check thread: display names for products and states, the
 * empty answers of a fresh server, version text, the owned list of traces and its lookup, Load,
 * Apply and Refresh across traces, and state-change notification. TPlainTolva exposes StoreProduct
 * for the version test, and TJournalDiag writes every trace operation into one shared journal so
 * the order across traces can be compared.
 */
#include "server/TolvaGeneral.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tessaline {
namespace {

// A server kind with nothing to poll; its thread is never started here.
class TPlainTolva : public TTolva {
public:
    bool IsInstalled() override { return false; }
    using TTolva::StoreProduct;
};

// Records every Load, Apply and Refresh into one shared journal.
class TJournalDiag : public TTolvaDiag {
public:
    TJournalDiag(std::string Name, std::vector<std::string>& Journal)
        : TTolvaDiag(std::move(Name)), FJournal(Journal) {}
    void Load() override { FJournal.push_back("Load " + Name()); }
    void Apply() override { FJournal.push_back("Apply " + Name()); }
    void Refresh() override { FJournal.push_back("Refresh " + Name()); }

private:
    std::vector<std::string>& FJournal;
};

TEST(TolvaGeneral, DisplayNames) {
    EXPECT_STREQ(TolvaProductName(tpUnknown), "Unknown Product");
    EXPECT_STREQ(TolvaProductName(tpTolva), "Tolva");
    EXPECT_STREQ(TolvaProductName(tpBrackwater), "Brackwater");
    EXPECT_STREQ(TolvaStateName(tsUnknown), "Unknown");
    EXPECT_STREQ(TolvaStateName(tsRunning), "Running");
    EXPECT_STREQ(TolvaStateName(tsStopped), "Stopped");
    EXPECT_STREQ(TolvaStateName(tsStarting), "Starting");
    EXPECT_STREQ(TolvaStateName(tsStopping), "Stopping");
    // A value from a remote server outside the tables never reads past them.
    EXPECT_STREQ(TolvaProductName(static_cast<TTolvaProduct>(200)), "Unknown Product");
    EXPECT_STREQ(TolvaStateName(static_cast<TTolvaState>(5)), "Unknown");
}

TEST(TolvaGeneral, StartsEmptyWithBaseAnswers) {
    TPlainTolva Server;
    EXPECT_EQ(Server.State(), tsUnknown);
    EXPECT_EQ(Server.Product(), tpUnknown);
    EXPECT_EQ(Server.DiagCount(), 0);
    EXPECT_EQ(Server.GetRootPath(), "");
    EXPECT_EQ(Server.GetLanguage(), "");
    EXPECT_EQ(Server.GetPromptPath(), "");
    EXPECT_EQ(Server.GetLocalizedDLLPath("ENU"), "");
    EXPECT_EQ(Server.GetStreamFilesPath(), "");
    EXPECT_FALSE(Server.StartServer());
    EXPECT_FALSE(Server.StopServer());
    // No traces were added, so index 0 is out of range.
    EXPECT_THROW(Server.Diag(0), EListError);
}

TEST(TolvaGeneral, VersionText) {
    struct TCase {
        int32_t Major, Minor, Release, Build;
        const char* Text;
    };
    // The text is major.minor(release.build), each part printed as a signed integer, so 65535 and
    // negative values pass through as they are.
    const TCase Cases[] = {
        {5, 0, 3, 21, "5.0(3.21)"},
        {0, 0, 0, 0, "0.0(0.0)"},
        {65535, 65535, 65535, 65535, "65535.65535(65535.65535)"},
        {-1, 2, -3, 4, "-1.2(-3.4)"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        TPlainTolva Server;
        Server.StoreProduct(tpTolva, Case.Major, Case.Minor, Case.Release, Case.Build);
        EXPECT_EQ(Server.GetVersionText(), Case.Text);
        EXPECT_EQ(Server.Product(), tpTolva);
    }
}

TEST(TolvaGeneral, AddDiagListsEachTraceOnce) {
    TPlainTolva Server;
    auto* First = new TTolvaDiag("VuvazuZadezo to Monitor");
    auto* Second = new TTolvaDiag("Second");
    EXPECT_EQ(Server.AddDiag(std::unique_ptr<TTolvaDiag>(First)), 0);
    EXPECT_EQ(Server.AddDiag(std::unique_ptr<TTolvaDiag>(Second)), 1);
    // Adding the same pointer again returns its existing index, and the trace must still be freed
    // only once; a null trace is refused with -1.
    EXPECT_EQ(Server.AddDiag(std::unique_ptr<TTolvaDiag>(First)), 0) << "listed once, freed once";
    EXPECT_EQ(Server.AddDiag(nullptr), -1);
    EXPECT_EQ(Server.DiagCount(), 2);
    EXPECT_EQ(&Server.Diag(1), Second);
    EXPECT_THROW(Server.Diag(2), EListError);
}

TEST(TolvaGeneral, FindDiagIsExactAndCaseSensitive) {
    TPlainTolva Server;
    auto Owned = std::make_unique<TTolvaDiag>("VuvazuZadezo to Monitor");
    TTolvaDiag* Trace = Owned.get();
    Server.AddDiag(std::move(Owned));
    Server.AddDiag(std::make_unique<TTolvaDiag>("VuvazuZadezo to Monitor")); // a later namesake
    // FindDiag returns the first trace with the exact name; case and a trailing space both make it
    // miss.
    EXPECT_EQ(Server.FindDiag("VuvazuZadezo to Monitor"), Trace);
    EXPECT_EQ(Server.FindDiag("vuvazuzadezo to monitor"), nullptr);
    EXPECT_EQ(Server.FindDiag("VuvazuZadezo to Monitor "), nullptr);
    EXPECT_EQ(Server.FindDiag(""), nullptr);
}

TEST(TolvaGeneral, DiagOperationsRunInListOrder) {
    std::vector<std::string> Journal;
    TPlainTolva Server;
    Server.AddDiag(std::make_unique<TJournalDiag>("B", Journal));
    Server.AddDiag(std::make_unique<TJournalDiag>("A", Journal));
    Server.LoadDiags();
    Server.ApplyDiags();
    Server.RefreshDiags();
    // Each operation runs over all traces before the next begins, in the order they were added
    // rather than by name.
    EXPECT_EQ(Journal, (std::vector<std::string>{"Load B", "Load A", "Apply B", "Apply A",
                                                 "Refresh B", "Refresh A"}));
}

TEST(TolvaGeneral, SetStateRaisesOneNotificationPerRealChange) {
    TPlainTolva Server;
    std::vector<TTolvaState> Seen;
    Server.SetOnStateChange([&](TTolva& Sender) {
        EXPECT_EQ(&Sender, &Server);
        Seen.push_back(Sender.State());
    });
    // Setting the current value raises nothing: the first call repeats tsUnknown, and each repeat
    // of tsRunning or tsStopped is skipped.
    Server.SetState(tsUnknown);
    Server.SetState(tsRunning);
    Server.SetState(tsRunning);
    Server.SetState(tsStopping);
    Server.SetState(tsStopped);
    Server.SetState(tsStopped);
    EXPECT_EQ(Seen, (std::vector<TTolvaState>{tsRunning, tsStopping, tsStopped}));

    Server.SetOnStateChange(nullptr); // an empty handler is skipped
    // The state still changes when there is no handler.
    Server.SetState(tsRunning);
    EXPECT_EQ(Server.State(), tsRunning);
}

} // namespace
} // namespace tessaline
