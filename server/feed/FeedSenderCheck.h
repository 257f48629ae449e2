// TFeedSenderCheck: the trace feed accepts only the server's own datagrams.
// A datagram counts as the server's when every socket that can have sent it
// (looked up by its sender address and port in the kernel's socket table,
// platform/UdpSocketTable.h) belongs to the user account the server runs as.
// A sender of another account is always dropped; a sender that cannot be
// identified (the socket is gone, the table or the server's account cannot
// be read) is dropped unless AcceptUnidentified is set. Each answer is kept
// per sender address and port for CacheTime, so a steady feed costs one look
// at the table per few seconds; the cache is bounded. Drops are counted, with
// one debug line at the start of each run of drops.
//
// Threads: Accept runs on the listener thread only; Restart only while no
// Accept runs (before the listener starts); DroppedCount from any thread.
#pragma once

#include "server/ServerAccount.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tessaline {

// The owners of the sockets that can send from Host:Port; nothing when the
// socket table cannot be read.
using TSenderOwnersLookup =
    std::function<std::optional<std::vector<uid_t>>(const std::string& Host, uint16_t Port)>;

enum class TFeedSenderVerdict { Server, OtherUser, Unidentified };

struct TFeedSenderCheckSettings {
    TServerUserSource ServerUser;     // empty: the account cannot be told
    TSenderOwnersLookup SenderOwners; // empty: the kernel's tables
    std::function<std::chrono::steady_clock::time_point()> Clock; // empty: steady clock
};

class TFeedSenderCheck {
public:
    static constexpr std::chrono::seconds CacheTime{3};
    static constexpr size_t MaxCachedSenders = 1024;

    explicit TFeedSenderCheck(TFeedSenderCheckSettings Settings);
    TFeedSenderCheck(const TFeedSenderCheck&) = delete;
    TFeedSenderCheck& operator=(const TFeedSenderCheck&) = delete;

    // Forgets every answer and takes the preference anew.
    void Restart(bool AcceptUnidentified);
    // Whether a datagram from Host:Port goes on; counts it when not.
    bool Accept(const std::string& Host, uint16_t Port);
    TFeedSenderVerdict Judge(const std::string& Host, uint16_t Port);

    uint64_t DroppedCount() const { return FDropped.load(); }
    // The senders whose answer is kept; the listener thread only.
    size_t CachedSenderCount() const { return FAnswers.size(); }

private:
    struct TAnswer {
        TFeedSenderVerdict Verdict;
        std::chrono::steady_clock::time_point Time;
    };
    std::chrono::steady_clock::time_point Now() const;
    std::optional<uid_t> ServerUser(std::chrono::steady_clock::time_point At);
    TFeedSenderVerdict LookUp(const std::string& Host, uint16_t Port,
                              std::chrono::steady_clock::time_point At);

    const TFeedSenderCheckSettings FSettings;
    bool FAcceptUnidentified = false;
    std::optional<uid_t> FServerUser; // once known, kept until Restart
    std::optional<std::chrono::steady_clock::time_point> FServerUserTried;
    std::map<std::pair<std::string, uint16_t>, TAnswer> FAnswers;
    bool FDropping = false; // in a run of drops
    std::atomic<uint64_t> FDropped{0};
};

} // namespace tessaline
