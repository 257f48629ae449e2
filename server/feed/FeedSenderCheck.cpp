// TFeedSenderCheck: the sender's account against the server's.
#include "server/feed/FeedSenderCheck.h"

#include "platform/DebugOutput.h"
#include "platform/Exception.h"
#include "platform/SocketError.h"

#include <algorithm>

namespace tessaline {

namespace {

// OtherUser gets its own text; the only other verdict that reaches here through CountDrop's
// default branch is Unidentified, which gets the second text.
const char* ForeignText(TFeedSenderVerdict Verdict) {
    return Verdict == TFeedSenderVerdict::OtherUser
               ? "its socket belongs to another account than the server's"
               : "its sender cannot be identified";
}

} // namespace

TFeedSenderCheck::TFeedSenderCheck(TFeedSenderCheckSettings Settings)
    : FSettings(std::move(Settings)) {}

TFeedSenderCheck::~TFeedSenderCheck() = default;

std::chrono::steady_clock::time_point TFeedSenderCheck::Now() const {
    // A clock from the settings replaces the steady clock; an empty one falls back to it.
    return FSettings.Clock ? FSettings.Clock() : std::chrono::steady_clock::now();
}

// Restart puts every per-run state back to its start, so the next run asks everything anew. FDiag
// and FDiagTried are not touched here, so the kernel interface is opened at most once per object.
void TFeedSenderCheck::Restart(bool AcceptUnidentified, uint16_t LocalPort) {
    FAcceptUnidentified = AcceptUnidentified;
    FLocalPort = LocalPort;
    FServerUser.reset();
    FServerUserTried.reset();
    FAnswers.clear();
    FUses.clear();
    // A full bucket lets a run start with CheckBurst checks at once.
    FChecks = CheckBurst;
    // With no stamp, the next TakeCheck credits no refill and only records its time.
    FChecksTime.reset();
    FDropping = false;
    FClosedTold = false;
    FUncheckedTold = false;
}

std::optional<uid_t> TFeedSenderCheck::ServerUser(std::chrono::steady_clock::time_point At) {
    // An account once told stays for the run; one not told is asked again
    // only after CacheTime, so a flood never becomes a flood of questions.
    if (FServerUser || !FSettings.ServerUser)
        return FServerUser;
    // For example, if the source was tried at 0 s and told nothing, a call at 2 s returns nothing
    // without asking, and one at 3 s asks again.
    if (FServerUserTried && At - *FServerUserTried < CacheTime)
        return std::nullopt;
    FServerUserTried = At;
    try {
        FServerUser = FSettings.ServerUser();
    } catch (const std::exception&) {
        FServerUser.reset();
    }
    return FServerUser;
}

TUdpSocketDiag* TFeedSenderCheck::Diag() {
    // Diag is tried once; a failure is logged once and leaves FDiag null for the object's life.
    if (!FDiagTried) {
        FDiagTried = true;
        try {
            FDiag = std::make_unique<TUdpSocketDiag>();
        } catch (const ESocketError& E) {
            OutputDebugLine(Format("UDP trace feed: senders cannot be identified: %s", E.what()));
        }
    }
    return FDiag.get();
}

std::optional<std::vector<TUdpSocketIdentity>>
TFeedSenderCheck::SendingSockets(const std::string& Host, uint16_t Port) {
    // Every call counts, including those answered by the lookups from the settings and those where
    // no kernel interface exists.
    ++FQueries;
    if (FSettings.SendingSockets)
        return FSettings.SendingSockets(Host, Port);
    TUdpSocketDiag* Kernel = Diag();
    return Kernel ? Kernel->SocketsAt(Host, Port) : std::nullopt;
}

std::optional<TUdpSocketIdentity> TFeedSenderCheck::CurrentSocket(const std::string& Host,
                                                                  uint16_t Port) {
    ++FQueries;
    if (FSettings.CurrentSocket)
        return FSettings.CurrentSocket(Host, Port, FLocalPort);
    TUdpSocketDiag* Kernel = Diag();
    return Kernel ? Kernel->SocketAt(Host, Port, FLocalPort) : std::nullopt;
}

TFeedSenderVerdict TFeedSenderCheck::LookUp(const std::string& Host, uint16_t Port,
                                            std::chrono::steady_clock::time_point At,
                                            std::vector<uint64_t>& Inodes) {
    const auto Server = ServerUser(At);
    if (!Server)
        return TFeedSenderVerdict::Unidentified;
    std::optional<std::vector<TUdpSocketIdentity>> Sockets;
    try {
        // A throwing lookup is treated like one that cannot answer: Unidentified.
        Sockets = SendingSockets(Host, Port);
    } catch (const std::exception&) {
        Sockets.reset();
    }
    if (!Sockets)
        return TFeedSenderVerdict::Unidentified;
    // The kernel answered, but no socket sends from there any more.
    if (Sockets->empty())
        return TFeedSenderVerdict::Closed;
    // Every socket that can send from there must be the server's: a port
    // shared with another account proves nothing.
    for (const TUdpSocketIdentity& Socket : *Sockets) {
        if (Socket.User != *Server)
            return TFeedSenderVerdict::OtherUser;
        // Inodes may hold a partial list when OtherUser returns; only a Server answer's inodes are
        // read later, by Confirm.
        Inodes.push_back(Socket.Inode);
    }
    return TFeedSenderVerdict::Server;
}

bool TFeedSenderCheck::Confirm(const TKey& Key, const TAnswer& Answer) {
    std::optional<TUdpSocketIdentity> Current;
    try {
        Current = CurrentSocket(Key.first, Key.second);
    } catch (const std::exception&) {
        Current.reset();
    }
    // True only if the socket owning the port now is one of those judged. A failed lookup or no
    // socket gives false, so Judge forgets the answer.
    return Current && std::find(Answer.Inodes.begin(), Answer.Inodes.end(), Current->Inode) !=
                          Answer.Inodes.end();
}

bool TFeedSenderCheck::TakeCheck(std::chrono::steady_clock::time_point At) {
    if (FChecksTime && At > *FChecksTime) {
        // This is a token bucket. For example, from 0 checks, 5 ms later gives 0 + 0.005 × 1000 =
        // 5 checks, capped at CheckBurst (100).
        const double Seconds = std::chrono::duration<double>(At - *FChecksTime).count();
        FChecks = std::min(CheckBurst, FChecks + Seconds * ChecksPerSecond);
    }
    // A time at or before the stamp credits nothing and does not move the stamp back, so no
    // interval is refilled twice.
    if (!FChecksTime || At > *FChecksTime)
        FChecksTime = At;
    if (FChecks < 1)
        return false;
    FChecks -= 1;
    return true;
}

void TFeedSenderCheck::Forget(TAnswers::iterator Found) {
    FUses.erase(Found->second.Use);
    FAnswers.erase(Found);
}

void TFeedSenderCheck::Keep(const TKey& Key, TFeedSenderVerdict Verdict,
                            std::vector<uint64_t> Inodes,
                            std::chrono::steady_clock::time_point At) {
    // Evicts the least recently used answers from the back of FUses until there is room for one
    // more.
    while (FAnswers.size() >= MaxCachedSenders && !FUses.empty())
        Forget(FAnswers.find(FUses.back()));
    FUses.push_front(Key);
    // Judge calls Keep only when the key has no answer (it returned or called Forget before), so
    // this adds a new entry and FUses holds no duplicate key.
    FAnswers[Key] = TAnswer{Verdict, std::move(Inodes), At, FUses.begin()};
}

TFeedSenderVerdict TFeedSenderCheck::Judge(const std::string& Host, uint16_t Port) {
    const auto At = Now();
    TKey Key(Host, Port);
    if (const auto Found = FAnswers.find(Key); Found != FAnswers.end()) {
        TAnswer& Answer = Found->second;
        // Splice moves the node without invalidating Answer.Use.
        FUses.splice(FUses.begin(), FUses, Answer.Use); // most recently used
        // A Server answer stays fresh for 20 ms and an OtherUser answer for 3 s. For example, a
        // Server answer from 0 ms is returned as is at 15 ms, and at 25 ms it is confirmed first.
        const bool Fresh =
            At - Answer.Time < (Answer.Verdict == TFeedSenderVerdict::Server
                                    ? std::chrono::steady_clock::duration(ConfirmInterval)
                                    : std::chrono::steady_clock::duration(CacheTime));
        if (Fresh)
            return Answer.Verdict;
        if (Answer.Verdict == TFeedSenderVerdict::Server && Confirm(Key, Answer)) {
            // Confirmation restarts the 20 ms window without a full lookup or a spent check.
            Answer.Time = At;
            return TFeedSenderVerdict::Server;
        }
        // Another socket owns the port now, or the answer aged: judged anew.
        Forget(Found);
    }
    // Without the server's account or the kernel's interface nothing is
    // asked, so nothing is spent: such a feed stays with the preference.
    if (!ServerUser(At) || (!FSettings.SendingSockets && !Diag()))
        return TFeedSenderVerdict::Unidentified;
    // Spent only on senders with no usable answer; known senders never reach this point.
    if (!TakeCheck(At))
        return TFeedSenderVerdict::Unchecked;
    std::vector<uint64_t> Inodes;
    const TFeedSenderVerdict Verdict = LookUp(Host, Port, At, Inodes);
    // A closed or untold sender is not kept: the next socket on that port,
    // or the next answer of the kernel, may differ.
    if (Verdict == TFeedSenderVerdict::Server || Verdict == TFeedSenderVerdict::OtherUser)
        Keep(Key, Verdict, std::move(Inodes), At);
    return Verdict;
}

void TFeedSenderCheck::CountDrop(TFeedSenderVerdict Verdict, const std::string& Host,
                                 uint16_t Port) {
    // FDropped counts every drop; FClosed, FUnchecked and FForeign split it by verdict.
    ++FDropped;
    switch (Verdict) {
    case TFeedSenderVerdict::Closed:
        ++FClosed;
        // The told flags are reset only by Restart, so each of these lines appears once per run.
        if (!FClosedTold) {
            FClosedTold = true;
            OutputDebugLine(Format(
                "UDP trace feed: datagrams from %s:%d dropped: their socket was closed before "
                "it could be checked; a server that sends from short-lived sockets is heard "
                "only with the preference \"Accept a trace feed whose sender cannot be "
                "identified\"",
                Host, static_cast<int>(Port)));
        }
        return;
    case TFeedSenderVerdict::Unchecked:
        ++FUnchecked;
        if (!FUncheckedTold) {
            FUncheckedTold = true;
            OutputDebugLine(
                Format("UDP trace feed: datagrams from %s:%d dropped: more new senders than "
                       "%d a second can be checked",
                       Host, static_cast<int>(Port), static_cast<int>(ChecksPerSecond)));
        }
        return;
    default:
        ++FForeign;
        // FDropping is cleared by every accepted datagram, so the first foreign drop after an
        // accept logs again.
        if (!FDropping) {
            FDropping = true;
            OutputDebugLine(Format("UDP trace feed: datagrams from %s:%d dropped: %s", Host,
                                   static_cast<int>(Port), ForeignText(Verdict)));
        }
        return;
    }
}

bool TFeedSenderCheck::Accept(const std::string& Host, uint16_t Port) {
    const TFeedSenderVerdict Verdict = Judge(Host, Port);
    // Server is always taken. Unidentified and Closed are taken only with the preference.
    // OtherUser and Unchecked are always dropped.
    if (Verdict == TFeedSenderVerdict::Server ||
        (FAcceptUnidentified &&
         (Verdict == TFeedSenderVerdict::Unidentified || Verdict == TFeedSenderVerdict::Closed))) {
        FDropping = false;
        return true;
    }
    CountDrop(Verdict, Host, Port);
    return false;
}

} // namespace tessaline
