// TFeedSenderCheck: the sender's account against the server's.
#include "server/feed/FeedSenderCheck.h"

#include "platform/DebugOutput.h"
#include "platform/Exception.h"
#include "platform/UdpSocketTable.h"

#include <algorithm>

namespace tessaline {

namespace {

const char* VerdictText(TFeedSenderVerdict Verdict) {
    return Verdict == TFeedSenderVerdict::OtherUser
               ? "its socket belongs to another account than the server's"
               : "its sender cannot be identified";
}

} // namespace

TFeedSenderCheck::TFeedSenderCheck(TFeedSenderCheckSettings Settings)
    : FSettings(std::move(Settings)) {}

std::chrono::steady_clock::time_point TFeedSenderCheck::Now() const {
    return FSettings.Clock ? FSettings.Clock() : std::chrono::steady_clock::now();
}

void TFeedSenderCheck::Restart(bool AcceptUnidentified) {
    FAcceptUnidentified = AcceptUnidentified;
    FServerUser.reset();
    FServerUserTried.reset();
    FAnswers.clear();
    FDropping = false;
}

std::optional<uid_t> TFeedSenderCheck::ServerUser(std::chrono::steady_clock::time_point At) {
    // An account once told stays for the run; one not told is asked again
    // only after CacheTime, so a flood never becomes a flood of questions.
    if (FServerUser || !FSettings.ServerUser)
        return FServerUser;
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

TFeedSenderVerdict TFeedSenderCheck::LookUp(const std::string& Host, uint16_t Port,
                                            std::chrono::steady_clock::time_point At) {
    const auto Server = ServerUser(At);
    if (!Server)
        return TFeedSenderVerdict::Unidentified;
    std::optional<std::vector<uid_t>> Owners;
    try {
        Owners = FSettings.SenderOwners ? FSettings.SenderOwners(Host, Port)
                                        : FindUdpSenderOwners(Host, Port);
    } catch (const std::exception&) {
        Owners.reset();
    }
    if (!Owners || Owners->empty())
        return TFeedSenderVerdict::Unidentified;
    // Every socket that can send from there must be the server's: a port
    // shared with another account proves nothing.
    const bool AllServer =
        std::all_of(Owners->begin(), Owners->end(), [&](uid_t Owner) { return Owner == *Server; });
    return AllServer ? TFeedSenderVerdict::Server : TFeedSenderVerdict::OtherUser;
}

TFeedSenderVerdict TFeedSenderCheck::Judge(const std::string& Host, uint16_t Port) {
    const auto At = Now();
    const auto Key = std::make_pair(Host, Port);
    if (const auto Found = FAnswers.find(Key);
        Found != FAnswers.end() && At - Found->second.Time < CacheTime)
        return Found->second.Verdict;
    const TFeedSenderVerdict Verdict = LookUp(Host, Port, At);
    if (FAnswers.size() >= MaxCachedSenders) {
        std::erase_if(FAnswers,
                      [&](const auto& Entry) { return At - Entry.second.Time >= CacheTime; });
        if (FAnswers.size() >= MaxCachedSenders)
            FAnswers.clear();
    }
    FAnswers[Key] = TAnswer{Verdict, At};
    return Verdict;
}

bool TFeedSenderCheck::Accept(const std::string& Host, uint16_t Port) {
    const TFeedSenderVerdict Verdict = Judge(Host, Port);
    if (Verdict == TFeedSenderVerdict::Server ||
        (Verdict == TFeedSenderVerdict::Unidentified && FAcceptUnidentified)) {
        FDropping = false;
        return true;
    }
    ++FDropped;
    if (!FDropping) {
        FDropping = true;
        OutputDebugLine(Format("UDP trace feed: datagrams from %s:%d dropped: %s", Host,
                               static_cast<int>(Port), VerdictText(Verdict)));
    }
    return false;
}

} // namespace tessaline
