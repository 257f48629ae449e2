// Only the server's own datagrams reach the ports: a datagram sent from a
// socket of another account is dropped and counted, whatever the preference
// for senders that cannot be identified, while the server's account (here
// the test's own, which owns the registry store) goes on being heard.
#include "UDPMonitorTestSupport.h"

#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessaline::test {
namespace {

constexpr const char* RunUser = "/usr/sbin/runuser";

// A sender of the account "nobody": it sends one datagram from a socket it
// keeps open until it is ended, so its owner can be looked up meanwhile.
class TForeignSender {
public:
    TForeignSender(uint16_t Port, const std::string& Datagram) {
        const std::string Script =
            Format("exec 3>/dev/udp/127.0.0.1/%d && printf '%%s' \"$0\" >&3 && exec sleep 60",
                   static_cast<int>(Port));
        std::vector<std::string> Arguments = {RunUser,     "-u", "nobody", "--",
                                              "/bin/bash", "-c", Script,   Datagram};
        std::vector<char*> Argv;
        for (std::string& Argument : Arguments)
            Argv.push_back(Argument.data());
        Argv.push_back(nullptr);
        if (::posix_spawn(&FProcess, RunUser, nullptr, nullptr, Argv.data(), environ) != 0)
            FProcess = -1;
    }
    ~TForeignSender() {
        if (FProcess <= 0)
            return;
        ::kill(FProcess, SIGTERM);
        int Status = 0;
        while (::waitpid(FProcess, &Status, 0) < 0 && errno == EINTR) {
        }
    }
    TForeignSender(const TForeignSender&) = delete;
    TForeignSender& operator=(const TForeignSender&) = delete;
    bool Started() const { return FProcess > 0; }

private:
    pid_t FProcess = -1;
};

using TolvaUDPPortMonitorSenderTest = TolvaUDPPortMonitorTest;

TEST_F(TolvaUDPPortMonitorSenderTest, AnotherAccountsDatagramIsDropped) {
    if (::geteuid() != 0 || ::access(RunUser, X_OK) != 0 || ::getpwnam("nobody") == nullptr)
        GTEST_SKIP() << "needs to run as root with " << RunUser
                     << " and the account \"nobody\" to send as another account";
    for (const bool AcceptUnidentified : {false, true}) {
        SCOPED_TRACE(AcceptUnidentified);
        FSeen.Change([](TSeen& S) { S.Events.clear(); });
        auto Monitor = Make(2, 20100, 20199, [&](TUDPPortMonitorSettings& Settings) {
            Settings.AcceptUnidentifiedSenders = [AcceptUnidentified] {
                return AcceptUnidentified;
            };
        });
        Watch(*Monitor);
        Monitor->SetEnabled(true);
        {
            TForeignSender Foreign(Monitor->ListenPort(), "1|4|CallInfo|*|PortID=1|"
                                                          "DialedNumber=666|CallingNumber=666");
            ASSERT_TRUE(Foreign.Started());
            ASSERT_TRUE(PollUntil([&] { return Monitor->ForeignDatagramCount() == 1; }))
                << "the foreign datagram never arrived";
        }
        Send(*Monitor, "2|1|Port 1|*|From the server");
        const auto Events = AwaitEvents(1);
        ASSERT_EQ(Events.size(), 1u);
        EXPECT_EQ(Events[0].Text, "From the server");
        EXPECT_EQ(Monitor->ForeignDatagramCount(), 1u);
    }
}

} // namespace
} // namespace tessaline::test
