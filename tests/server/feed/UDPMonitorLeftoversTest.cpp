// What a UDP trace-feed monitor leaves behind and what it takes over from an
// earlier run: registrations of processes that are gone are purged when it
// registers, and a feed switched on again starts its numbering and its
// pending fragments afresh.
#include "UDPMonitorTestSupport.h"
#include "server/feed/TraceFeedRegistrations.h"

#include <sys/wait.h>
#include <unistd.h>

namespace tessaline::test {
namespace {

using TolvaUDPPortMonitorLeftoversTest = TolvaUDPPortMonitorTest;

// The id of a process that has just ended (and been reaped).
pid_t EndedProcess() {
    const pid_t Child = ::fork();
    if (Child == 0)
        ::_exit(0);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    return Child;
}

TEST_F(TolvaUDPPortMonitorLeftoversTest, RegisteringPurgesTheRegistrationsOfEndedProcesses) {
    const std::string Gone = Format("Tessaline_%d", static_cast<int>(EndedProcess()));
    const std::string Running = Format("Tessaline_%d", static_cast<int>(::getpid()));
    for (const std::string& Name : {Gone, Running, std::string("Handmade")})
        FRegistry.WriteValue(TraceFeedKeys::ExternalMonitorsKey, Name,
                             TRegistryValue::FromString("127.0.0.1:20150"));
    auto Monitor = Make(1);
    Monitor->SetEnabled(true);
    EXPECT_EQ(FRegistry.ValueNames(TraceFeedKeys::ExternalMonitorsKey),
              (std::vector<std::string>{Running, "Handmade", "TessalineTest_1"}));
}

// The sender restarted its numbering while the monitor was off: its first
// datagrams, numbered below the last one heard, are not taken for late
// copies, and a call information left half-joined before the switch-off is
// not glued to the new one.
TEST_F(TolvaUDPPortMonitorLeftoversTest, SwitchedOnAgainTheFeedStartsAfresh) {
    auto Monitor = Make(2);
    Watch(*Monitor);
    Monitor->SetEnabled(true);
    Send(*Monitor, "100|1|Port 1|*|Before");
    AwaitEvents(1);
    Send(*Monitor, "101|4|CallInfo|+|PortID=1|DialedNumber=99");
    ASSERT_TRUE(PollUntil([&] { return Monitor->JitterBuffer().Count() == 0; }));

    Monitor->SetEnabled(false);
    Monitor->SetEnabled(true);
    Send(*Monitor, "1|4|CallInfo|*|PortID=2|DialedNumber=5000|CallingNumber=2001|Forwarding=|"
                   "Reason=2|Origin=1|Trunk=9");
    Send(*Monitor, "2|1|Port 1|*|After");
    const auto Events = AwaitEvents(3);
    ASSERT_EQ(Events.size(), 3u);
    EXPECT_EQ(Events[1].Kind, pmkCall);
    EXPECT_EQ(Events[1].Port->GetPortName(), "Port 2");
    EXPECT_EQ(Events[1].DialedNumber, "5000");
    EXPECT_EQ(Events[2].Text, "After");
}

TEST(TraceFeedRegistrations, TheProcessIsNamedAtTheEndOfTheName) {
    const struct {
        const char* Name;
        std::optional<pid_t> Process;
    } Cases[] = {
        {"Tessaline_3120", 3120}, {"tessaline-trace_7", 7}, {"a_b_42", 42},
        {"Tessaline", {}},        {"Tessaline_", {}},       {"Tessaline_0", {}},
        {"Tessaline_-5", {}},     {"Tessaline_12x", {}},    {"_99", 99},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(RegistrationProcess(Case.Name), Case.Process);
    }
    EXPECT_TRUE(ProcessExists(::getpid()));
    EXPECT_TRUE(ProcessExists(1)); // also one this account may not signal
    EXPECT_FALSE(ProcessExists(EndedProcess()));
}

} // namespace
} // namespace tessaline::test
