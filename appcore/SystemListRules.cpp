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
    if (Twice > PortCount || (Twice == PortCount && Quotient % 2 != 0))
        ++Quotient;
    return static_cast<int>(Quotient);
}

std::string BusyShareText(const TPortSystem& System) {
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
    if (std::string Link = LinkStatusText(System); !Link.empty())
        return Link;
    return TranslateText(TolvaStateName(System.LastServerState));
}

namespace {

// Every port of the system in order; a port removed while walking ends the walk.
template <typename F> void ForEachPort(const TPortSystem& System, F&& Visit) {
    if (!System.Monitor)
        return;
    for (int Index = 0; Index < System.Monitor->GetPortCount(); ++Index) {
        TCustomPortItem* Port = nullptr;
        try {
            Port = System.Monitor->GetPort(Index);
        } catch (const Exception&) {
            return;
        }
        if (Port && !Visit(*Port))
            return;
    }
}

} // namespace

bool SystemHasMessageKind(const TPortSystem& System, TPortMessageKind Kind) {
    bool Result = false;
    ForEachPort(System, [&](TCustomPortItem& Port) {
        Result = Port.GetMessageKinds().Contains(Kind);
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
