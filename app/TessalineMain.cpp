// The tessaline program: the application object, the main window, and the
// message loop until the main window closes.
#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaline"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessaline"));
    tessaline::TfrmPortMonitor Window;
    Window.show();
    return QApplication::exec();
}
