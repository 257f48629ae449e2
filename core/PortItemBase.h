// TCustomPortItem: one voice port of one monitored server. Keeps the port's
// name, its switch, the requested message kinds, the last text of each kind
// and the idle flag, and reads the structured conversation texts.
//
// Threads: PortLock (re-entrant) guards Enabled, MessageKinds and Idle, and is
// held while the hooks ApplyMessageKind, Started and Stopped run. When both
// are needed the port lock is taken before the monitor's StateLock. The name
// has a lock of its own, taken last and never held while taking another, so a
// monitor may look ports up by name under its StateLock.
// The three last texts have a lock each (TPortText): the thread that receives
// the monitor's events writes them, and so does a thread that switches the
// port in the background.
#pragma once

#include "core/PortMonitorEvent.h"
#include "core/PortText.h"

#include <mutex>
#include <string>

namespace tessaline {

class TCustomPortMonitor;

class TCustomPortItem {
public:
    TCustomPortItem() = default;
    virtual ~TCustomPortItem() = default;
    TCustomPortItem(const TCustomPortItem&) = delete;
    TCustomPortItem& operator=(const TCustomPortItem&) = delete;

    // Clears the three last texts.
    virtual void Stopped();
    // Applies one kind at the source, then recomputes Idle from the three last
    // texts (idle when any of them is "Idle"). Does not change MessageKinds.
    virtual void SetMessageKind(TPortMessageKind Kind, bool On);
    // The hook through which a descendant subscribes or unsubscribes a kind.
    virtual void ApplyMessageKind(TPortMessageKind Kind, bool On);
    virtual bool GetEnabled();
    virtual TPortMessageKinds GetMessageKinds();
    virtual bool GetIdle();
    virtual std::string GetPortName();
    // Clears the three last texts.
    virtual void Started();
    // Walks the requested kinds on (or off) at the source, then Started (or
    // Stopped). A failing kind is skipped; a failing Started leaves the port
    // disabled and raises; a failing Stopped leaves it disabled and raises.
    virtual void SetEnabled(bool Value);
    // Applies the kinds that change (while enabled; the first failure ends the
    // walk silently) and records Kinds in every case.
    virtual void SetMessageKinds(TPortMessageKinds Kinds);
    // Keeps the monitor's IdleCount in step with this port's flag.
    virtual void SetIdle(bool Value);
    virtual void SetPortName(const std::string& Name);
    // "State - Name!Detail" at the very start of the text.
    virtual bool ParseState(const TPortMonitorEvent& Event, std::string& StateName,
                            std::string& StateDetail);
    // True exactly for "Idle", byte for byte.
    virtual bool IsIdleText(const std::string& Text);
    // "Prompt Name - <path>" anywhere in the text; the path made canonical.
    virtual bool ParsePrompt(const TPortMonitorEvent& Event, std::string& PromptName);
    // "$Stream - " anywhere in the text; the rest of the text, trimmed.
    virtual bool ParseStream(const TPortMonitorEvent& Event, std::string& StreamName);
    // The hook through which a descendant re-reads the port's texts at the source.
    virtual void Refresh();
    virtual void Lock();
    virtual void Unlock();

    // The owning monitor; empty while the port is in none.
    TCustomPortMonitor* GetMonitor() const { return FMonitor; }

    TPortText LastApplicationText;
    TPortText LastDisplayText;
    TPortText LastConversationText;

private:
    friend class TCustomPortMonitor; // AddPort and RemovePort set Monitor under PortLock

    void WalkKinds(TPortMessageKinds Kinds, bool On);

    bool FEnabled = false;
    TPortMessageKinds FMessageKinds;
    bool FIdle = false;
    std::recursive_mutex FPortLock;
    TCustomPortMonitor* FMonitor = nullptr;
    std::mutex FNameLock;
    std::string FPortName;
};

// Holds a port's PortLock for its lifetime.
class TPortLockGuard {
public:
    explicit TPortLockGuard(TCustomPortItem& Port) : FPort(Port) { FPort.Lock(); }
    ~TPortLockGuard() { FPort.Unlock(); }
    TPortLockGuard(const TPortLockGuard&) = delete;
    TPortLockGuard& operator=(const TPortLockGuard&) = delete;

private:
    TCustomPortItem& FPort;
};

} // namespace tessaline
