#include "server/TolvaCheckThread.h"

#include "server/TolvaGeneral.h"

namespace tessaline {

TTolvaCheckThread::TTolvaCheckThread(TTolva& Server)
    : TThread("Tolva Check Thread"), FServer(Server) {}

TTolvaCheckThread::~TTolvaCheckThread() {
    TerminateAndWait();
}

void TTolvaCheckThread::Execute() {
    // The thread is named by TThread. The server's components are reached
    // over the bus library, which needs no per-thread initialisation.
    while (!Terminated()) {
        try {
            FServer.CheckStep(*this);
        } catch (...) {
            // A failed poll cycle is skipped like any background step; the
            // next one comes after the usual pause, so the state keeps being
            // polled and CheckDone is still set at the end.
            Pause(FServer.CheckIntervalMs());
        }
    }
    FServer.FCheckDone.SetEvent();
}

} // namespace tessaline
