/*
 * Derives the system list's and status bar's texts from a TPortSystem's link state, last server
 * state, lag and monitor counts. SystemLiveness gates most of them: a system whose link is not up,
 * or whose server is stopped or starting, shows link or server text instead of port data.
 * BusyPercent rounds in whole numbers, and BehindSummaryText and SystemsPanelText fold a list of
 * systems into one line. ForEachPort walks a monitor's ports by index for the message-kind read
 * and write.
 */
#include "appcore/SystemListRules.h"

#include "appcore/PortMonitorShell.h"
#include "appcore/PortSystem.h"
#include "appcore/ShellTexts.h"
#include "core/PortMonitorBase.h"
#include "platform/Exception.h"
#include "platform/FormatString.h"
#include "server/TolvaGeneral.h"

#include <algorithm>

namespace tessaline {

int BusyPortCount(int PortCount, int IdleCount) {
    if (PortCount <= 0)
        return 0;
    // Idle is first held within 0..PortCount: 8 ports with 10 idle give 0 busy, and with -2 idle
    // give 8.
    return std::clamp(PortCount - std::clamp(IdleCount, 0, PortCount), 0, PortCount);
}

std::optional<int> BusyPercent(int PortCount, int IdleCount) {
    if (PortCount <= 0)
        return std::nullopt;
    // Whole numbers only: Busy * 100 / PortCount with the remainder deciding,
    // so no floating-point error moves a half.
    const int64_t Scaled = int64_t{BusyPortCount(PortCount, IdleCount)} * 100;
    int64_t Quotient = Scaled / PortCount;
    const int64_t Twice = (Scaled % PortCount) * 2;
    // Halves go to the even side. 1 of 8 is 100/8 = 12 remainder 4, Twice 8 equals 8 and 12 is
    // even, so 12. 3 of 8 is 37 remainder 4, 37 is odd, so 38. 1 of 3 is 33 remainder 1, Twice 2 <
    // 3, so 33.
    if (Twice > PortCount || (Twice == PortCount && Quotient % 2 != 0))
        ++Quotient;
    return static_cast<int>(Quotient);
}

TSystemLiveness SystemLiveness(TLinkState Link, TTolvaState ServerState) {
    switch (Link) {
    case TLinkState::Connecting:
        return TSystemLiveness::Connecting;
    case TLinkState::Lost:
        return TSystemLiveness::Disconnected;
    case TLinkState::Up:
        break;
    }
    // A starting server's monitor is switched on only once it runs.
    return ServerState == tsStopped || ServerState == tsStarting ? TSystemLiveness::ServerStopped
                                                                 : TSystemLiveness::Live;
}

TSystemLiveness SystemLiveness(const TPortSystem& System) {
    return SystemLiveness(System.LinkState, System.LastServerState);
}

std::string PortStatusText(const TPortSystem& System, const std::string& PortText) {
    switch (SystemLiveness(System)) {
    case TSystemLiveness::Live:
        return PortText;
    case TSystemLiveness::Connecting:
    case TSystemLiveness::Disconnected:
        return LinkStatusText(System);
    case TSystemLiveness::ServerStopped:
        // Only tsStopped and tsStarting reach this case, so every state other than starting reads
        // "Server stopped".
        return System.LastServerState == tsStarting ? TranslateText("Server starting")
                                                    : TranslateText("Server stopped");
    }
    return PortText;
}

std::string BehindText(int64_t BehindMs) {
    if (BehindMs < 1000)
        return {};
    // Whole seconds by truncation: 12999 ms reads "Behind 12 s".
    return TranslateFill("Behind %s s", std::to_string(BehindMs / 1000));
}

int64_t ShownBehindMs(const TPortSystem& System) {
    return SystemLiveness(System) == TSystemLiveness::Live && System.BehindMs >= 1000
               ? System.BehindMs
               : 0;
}

std::string BehindSummaryText(const std::vector<TPortSystem*>& Systems) {
    const TPortSystem* Most = nullptr;
    int64_t MostMs = 0;
    int Behind = 0;
    for (const TPortSystem* System : Systems) {
        // Null entries, systems that are not live and systems under a second behind all count as
        // not behind.
        const int64_t Ms = System ? ShownBehindMs(*System) : 0;
        if (Ms == 0)
            continue;
        ++Behind;
        // The first of equals, in the order of the list.
        if (Ms > MostMs) {
            Most = System;
            MostMs = Ms;
        }
    }
    if (!Most)
        return {};
    std::string Text = Most->Name + ": " + BehindText(MostMs);
    // Three systems behind give "A: Behind 12 s and 2 more", where A is the most-behind system.
    if (Behind > 1)
        Text += " " + TranslateFill("and %s more", std::to_string(Behind - 1));
    return Text;
}

std::string SystemsPanelText(const std::vector<TPortSystem*>& Systems) {
    std::string Text;
    const auto Append = [&Text](const std::string& Part) {
        if (Part.empty())
            return;
        if (!Text.empty())
            Text += "; ";
        Text += Part;
    };
    // Systems whose link is up add nothing here; their lag comes only through the summary appended
    // after the loop.
    for (const TPortSystem* System : Systems)
        if (System)
            if (const std::string Status = LinkStatusText(*System); !Status.empty())
                Append(System->Name + ": " + Status);
    Append(BehindSummaryText(Systems));
    return Text;
}

std::string BusyShareText(const TPortSystem& System) {
    if (SystemLiveness(System) != TSystemLiveness::Live)
        return "\xE2\x80\x94"; // an em dash (UTF-8): no share is known
    const std::optional<int> Percent =
        System.Monitor ? BusyPercent(System.Monitor->GetPortCount(), System.Monitor->GetIdleCount())
                       : std::nullopt;
    if (!Percent)
        return TranslateText("No Ports");
    return Format("%d%%", *Percent);
}

std::string SystemVersionText(const TPortSystem& System) {
    if (!System.Server)
        return {};
    return TranslateFill("%s v%s", TranslateText(TolvaProductName(System.Server->Product())),
                         System.Server->GetVersionText());
}

std::string SystemStateText(const TPortSystem& System) {
    // Link text takes precedence, then the lag, then the state name.
    if (std::string Link = LinkStatusText(System); !Link.empty())
        return Link;
    if (const int64_t Behind = ShownBehindMs(System))
        return BehindText(Behind);
    return TranslateText(TolvaStateName(System.LastServerState));
}

namespace {

// Every port of the system in order; a port removed while walking ends the walk.
template <typename F> void ForEachPort(const TPortSystem& System, F&& Visit) {
    if (!System.Monitor)
        return;
    // The port count is read again on every turn, because ports can go away during the walk.
    for (int Index = 0; Index < System.Monitor->GetPortCount(); ++Index) {
        TCustomPortItem* Port = nullptr;
        try {
            Port = System.Monitor->GetPort(Index);
        } catch (const Exception&) {
            // A GetPort that throws ends the walk; the ports not yet visited are left as they are.
            return;
        }
        // A null port is skipped, and a Visit that returns false stops the walk.
        if (Port && !Visit(*Port))
            return;
    }
}

} // namespace

bool SystemHasMessageKind(const TPortSystem& System, TPortMessageKind Kind) {
    bool Result = false;
    ForEachPort(System, [&](TCustomPortItem& Port) {
        Result = Port.GetMessageKinds().Contains(Kind);
        // Stops after the first port found, so the result reflects that port only.
        return false;
    });
    return Result;
}

void SetSystemMessageKind(TPortSystem& System, TPortMessageKind Kind, bool On) {
    ForEachPort(System, [&](TCustomPortItem& Port) {
        TPortMessageKinds Kinds = Port.GetMessageKinds();
        if (On)
            Kinds.Include(Kind);
        else
            Kinds.Exclude(Kind);
        Port.SetMessageKinds(Kinds);
        return true;
    });
}

bool SystemLinkReady(const TPortSystem& System) {
    return System.LinkState == TLinkState::Up && !TPortMonitorShell::LinkTryRunning(System);
}

bool SystemCanReconnect(const TPortSystem& System) {
    return System.Remote && System.LinkState != TLinkState::Up;
}

} // namespace tessaline
