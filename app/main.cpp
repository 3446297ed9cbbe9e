#include "Main.h"
#include "AppIcon.h"
#include "CommandLine.h"
#include "MessageBoxService.h"
#include "QtSerialPortLayer.h"
#include "TerminationSignals.h"
#include "TickSource.h"
#include "Translations.h"
#include "frmMain.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    // Before QApplication, which needs a display: --help and a wrong option need none.
    if (const std::optional<int> status = HandleCommandLine(argc, argv))
        return *status;

    // The application name stays Qt's default, the executable's base name: the settings
    // store files the remembered port under it.
    QApplication app(argc, argv);
    // Qt's own buttons, dialogs and menus in the window's language; outlives every window.
    Translations translations(Translations::Language::Chinese);
    QString problem;
    if (!translations.install(Translations::qtCatalogueFolder(), &problem))
        std::fprintf(stderr, "%s\n", qPrintable(problem));

    QApplication::setWindowIcon(AppIcon());
    // SIGTERM, SIGINT and SIGHUP close the windows as the user would: the port and its lock go.
    const TerminationSignals endOnSignals;

    // These outlive every window: the main window borrows them and is gone (it deletes
    // itself when closed) before the event loop ends.
    QtSerialPortLayer layer;
    SystemTickSource ticks;
    QtMessageBoxService messages;

    Module1::Main([&]() -> QWidget* { return new frmMain(layer, ticks, messages); });
    const int result = QApplication::exec();
    // Windows closed in the loop's last turn are deleted now, while what they borrow lives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
