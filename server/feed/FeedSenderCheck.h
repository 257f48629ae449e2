// TFeedSenderCheck: the trace feed accepts only the server's own datagrams.
// A datagram counts as the server's when every socket that can have sent it
// (asked of the kernel by its sender address and port,
// platform/UdpSocketDiag.h) belongs to the user account the server runs as.
//
// Verdicts:
// - Server: taken. The answer is kept for that socket only: it names the
//   socket's inode, and at most every ConfirmInterval the one socket that now
//   owns the sender's address and port is looked up (one cheap question); a
//   different socket, or none, is judged anew. The kernel names no socket per
//   datagram, so a socket that takes the port over is caught at the next
//   confirmation, not before.
// - OtherUser: dropped and counted as foreign; kept for CacheTime.
// - Unidentified (the kernel or the server's account cannot be told): dropped
//   and counted as foreign, unless AcceptUnidentified is set; not kept. When
//   nothing can be asked at all it spends none of the checks below.
// - Closed (no socket sends from there any more: a sender that sent from a
//   short-lived socket and closed it before it was checked): dropped and
//   counted apart, unless AcceptUnidentified is set; the first such drop of a
//   run says once which preference lets these senders through. Not kept.
// - Unchecked: a sender without a kept answer beyond the checks allowed
//   (a bucket of CheckBurst, refilled at ChecksPerSecond): dropped and counted
//   apart, whatever the preference, so a flood from many ports costs a
//   bounded number of questions and the server's known socket keeps flowing.
// At most MaxCachedSenders answers are kept; the least recently used goes.
// Foreign drops tell one debug line at the start of each run of drops.
//
// Threads: Accept and Judge run on the listener thread only; Restart only
// while no Accept runs (before the listener starts); the counts from any
// thread.
#pragma once

#include "platform/UdpSocketDiag.h"
#include "server/ServerAccount.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tessaline {

// Every socket that can send from Host:Port; nothing when the kernel cannot
// be asked, empty when no socket does.
using TSendingSocketsLookup = std::function<std::optional<std::vector<TUdpSocketIdentity>>(
    const std::string& Host, uint16_t Port)>;
// The one socket that owns Host:Port now, as a reply from LocalPort would
// find it; nothing when none does or the kernel cannot be asked.
using TCurrentSocketLookup = std::function<std::optional<TUdpSocketIdentity>(
    const std::string& Host, uint16_t Port, uint16_t LocalPort)>;

enum class TFeedSenderVerdict { Server, OtherUser, Unidentified, Closed, Unchecked };

struct TFeedSenderCheckSettings {
    TServerUserSource ServerUser; // empty: the account cannot be told
    // Both empty: the kernel's socket diagnostics.
    TSendingSocketsLookup SendingSockets;
    TCurrentSocketLookup CurrentSocket;
    std::function<std::chrono::steady_clock::time_point()> Clock; // empty: steady clock
};

class TFeedSenderCheck {
public:
    static constexpr std::chrono::seconds CacheTime{3};
    static constexpr std::chrono::milliseconds ConfirmInterval{20};
    static constexpr size_t MaxCachedSenders = 4096;
    static constexpr double ChecksPerSecond = 1000;
    static constexpr double CheckBurst = 100;

    explicit TFeedSenderCheck(TFeedSenderCheckSettings Settings);
    ~TFeedSenderCheck();
    TFeedSenderCheck(const TFeedSenderCheck&) = delete;
    TFeedSenderCheck& operator=(const TFeedSenderCheck&) = delete;

    // Forgets every answer and takes the preference anew; LocalPort is the
    // feed's own port on 127.0.0.1 (0: not known), the other end of the
    // senders' sockets.
    void Restart(bool AcceptUnidentified, uint16_t LocalPort = 0);
    // Whether a datagram from Host:Port goes on; counts it when not.
    bool Accept(const std::string& Host, uint16_t Port);
    TFeedSenderVerdict Judge(const std::string& Host, uint16_t Port);

    // Every drop; of them those of another or an untold account, those of
    // closed sockets and those beyond the checks allowed.
    uint64_t DroppedCount() const { return FDropped.load(); }
    uint64_t ForeignCount() const { return FForeign.load(); }
    uint64_t ClosedCount() const { return FClosed.load(); }
    uint64_t UncheckedCount() const { return FUnchecked.load(); }
    // Questions asked of the kernel (or the lookups given) since construction.
    uint64_t QueryCount() const { return FQueries.load(); }
    // The senders whose answer is kept; the listener thread only.
    size_t CachedSenderCount() const { return FAnswers.size(); }

private:
    using TKey = std::pair<std::string, uint16_t>;
    struct TAnswer {
        TFeedSenderVerdict Verdict;
        std::vector<uint64_t> Inodes;               // with Server: the sockets judged
        std::chrono::steady_clock::time_point Time; // judged or last confirmed
        std::list<TKey>::iterator Use;              // its place in FUses
    };
    using TAnswers = std::map<TKey, TAnswer>;

    std::chrono::steady_clock::time_point Now() const;
    std::optional<uid_t> ServerUser(std::chrono::steady_clock::time_point At);
    TFeedSenderVerdict LookUp(const std::string& Host, uint16_t Port,
                              std::chrono::steady_clock::time_point At,
                              std::vector<uint64_t>& Inodes);
    // Whether a kept Server answer still names the socket on the port.
    bool Confirm(const TKey& Key, const TAnswer& Answer);
    bool TakeCheck(std::chrono::steady_clock::time_point At);
    void Keep(const TKey& Key, TFeedSenderVerdict Verdict, std::vector<uint64_t> Inodes,
              std::chrono::steady_clock::time_point At);
    void Forget(TAnswers::iterator Found);
    std::optional<std::vector<TUdpSocketIdentity>> SendingSockets(const std::string& Host,
                                                                  uint16_t Port);
    std::optional<TUdpSocketIdentity> CurrentSocket(const std::string& Host, uint16_t Port);
    // The kernel's interface, opened at the first question; null when it
    // cannot be opened.
    TUdpSocketDiag* Diag();
    void CountDrop(TFeedSenderVerdict Verdict, const std::string& Host, uint16_t Port);

    const TFeedSenderCheckSettings FSettings;
    bool FAcceptUnidentified = false;
    uint16_t FLocalPort = 0;
    std::optional<uid_t> FServerUser; // once known, kept until Restart
    std::optional<std::chrono::steady_clock::time_point> FServerUserTried;
    TAnswers FAnswers;
    std::list<TKey> FUses; // most recently used first
    double FChecks = CheckBurst;
    std::optional<std::chrono::steady_clock::time_point> FChecksTime;
    std::unique_ptr<TUdpSocketDiag> FDiag;
    bool FDiagTried = false;
    bool FDropping = false;      // in a run of foreign drops
    bool FClosedTold = false;    // this run
    bool FUncheckedTold = false; // this run
    std::atomic<uint64_t> FDropped{0};
    std::atomic<uint64_t> FForeign{0};
    std::atomic<uint64_t> FClosed{0};
    std::atomic<uint64_t> FUnchecked{0};
    std::atomic<uint64_t> FQueries{0};
};

} // namespace tessaline
