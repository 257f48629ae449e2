// The tessaline program: the application object, the main window, and the
// message loop until the main window closes. An interrupt or termination
// signal closes the main window as the user would: the settings, open
// systems and window positions are written at once, then every link is shut
// down and the history gets its half second (the order and the shares are
// TMainCommands's, MainCommands.h). Should that not be over 0.9 s after the
// signal (the main thread held up by something), the process ends anyway,
// its settings already on disk.
//
// One option, for demonstrations: --connect "name;host;port;user;password"
// (repeatable) connects that remote system after the start-up step, besides
// the systems of the last run.
#include "app/ActionIcons.h"
#include "app/MainWindow.h"
#include "app/QtTextsTranslator.h"
#include "appcore/PortSystemLocalSwitch.h"
#include "appcore/Translations.h"

#include <QApplication>
#include <QSocketNotifier>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1};
int WatchdogPipe[2] = {-1, -1};

// How long the orderly close may take after a signal before the process ends without it.
constexpr int SignalGraceMs = 900;

// Only async-signal-safe work here: one byte into each pipe.
void SignalArrived(int) {
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Written = ::write(SignalPipe[1], &Byte, 1);
    [[maybe_unused]] const ssize_t Told = ::write(WatchdogPipe[1], &Byte, 1);
}

// Waits for the first signal, then gives the main window its grace; a
// process still running after it ends here (status 0: the end was asked for).
void StartWatchdog() {
    std::thread([] {
        pollfd Wait{WatchdogPipe[0], POLLIN, 0};
        while (::poll(&Wait, 1, -1) < 0 && errno == EINTR) {
        }
        // Waiting is the point here: the main thread is given this long.
        const auto End =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(SignalGraceMs);
        for (;;) {
            const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
                End - std::chrono::steady_clock::now());
            if (Left.count() <= 0)
                break;
            ::poll(nullptr, 0, static_cast<int>(Left.count()));
        }
        static constexpr char Told[] = "tessaline: the orderly end took too long; ended now\n";
        [[maybe_unused]] const ssize_t Written = ::write(STDERR_FILENO, Told, sizeof Told - 1);
        ::_exit(0);
    }).detach();
}

bool WatchSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalPipe) != 0)
        return false;
    if (::pipe2(WatchdogPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    StartWatchdog();
    struct sigaction Action = {};
    Action.sa_handler = SignalArrived;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &Action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &Action, nullptr) == 0;
}

int RunApplication(int argc, char** argv) {
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaline"));
    // No display name: the platform would append it to every window title,
    // and the main window's title already is the program's name.
    QApplication::setDesktopFileName(QStringLiteral("tessaline"));
    QApplication::setWindowIcon(tessaline::ApplicationIcon());
    // The catalogues beside the program, in the system's language until the
    // start-up step applies the "Language" setting.
    tessaline::UseLanguage("");
    tessaline::TQtTextsTranslator QtTexts;
    QApplication::installTranslator(&QtTexts);
    tessaline::TfrmPortMonitor Window;
    const QStringList Arguments = QApplication::arguments();
    for (qsizetype I = 1; I < Arguments.size(); ++I) {
        QString Value;
        if (Arguments[I] == QStringLiteral("--connect") && I + 1 < Arguments.size())
            Value = Arguments[++I];
        else if (Arguments[I].startsWith(QStringLiteral("--connect=")))
            Value = Arguments[I].mid(10);
        for (const tessaline::TOpenSystemEntry& Entry :
             tessaline::ParseOpenSystems(Value.toStdString()))
            Window.ConnectAtStartup.push_back(Entry);
    }
    if (WatchSignals()) {
        auto* Notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &App);
        QObject::connect(Notifier, &QSocketNotifier::activated, &Window, [&Window] {
            char Bytes[16];
            while (::read(SignalPipe[0], Bytes, sizeof Bytes) > 0) {
            }
            Window.close();
            // A modal box or dialog of a command gives way too, so the
            // message loop ends and the window's shutdown runs.
            QCoreApplication::quit();
        });
    }
    Window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    const int Status = RunApplication(argc, argv);
    // A local monitor's switch-off, or a history write or search, that
    // outlived the shutdown's wait still runs on its thread, on objects that
    // were kept for it: the process ends without waiting for it and without
    // the exit-time destructors it might otherwise meet. The end was asked
    // for, so the status stays 0 even when events went unrecorded (that was
    // told on standard error).
    if (tessaline::TLocalMonitorSwitch::AnyAbandoned() ||
        tessaline::TShellHistory::AnyLeftRunning()) {
        std::fflush(nullptr);
        ::_exit(Status);
    }
    return Status;
}
