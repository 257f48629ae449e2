// The tessaline program: the application object, the main window, and the
// message loop until the main window closes. An interrupt or termination
// signal closes the main window as the user would, so the settings, open
// systems and window positions are kept and every link is shut down.
//
// One option, for demonstrations: --connect "name;host;port;user;password"
// (repeatable) connects that remote system after the start-up step, besides
// the systems of the last run.
#include "app/MainWindow.h"
#include "app/QtTextsTranslator.h"
#include "appcore/Translations.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
void SignalArrived(int) {
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Written = ::write(SignalPipe[1], &Byte, 1);
}

bool WatchSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalPipe) != 0)
        return false;
    struct sigaction Action = {};
    Action.sa_handler = SignalArrived;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &Action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &Action, nullptr) == 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaline"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessaline"));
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
        });
    }
    Window.show();
    return QApplication::exec();
}
