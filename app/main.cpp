#include "Main.h"
#include "AppIcon.h"
#include "CommandLine.h"
#include "MessageBoxService.h"
#include "TerminationSignals.h"
#include "TickSource.h"
#include "TrendReview.h"
#include "UiTranslations.h"
#include "WindowPortLayer.h"
#include "frmMain.h"
#include "frmTrend.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    // Before QApplication, which needs a display: --help and a wrong option need none.
    StartOptions options;
    if (const std::optional<int> status = HandleCommandLine(argc, argv, options))
        return *status;

    // The application name stays Qt's default, the executable's base name: the settings
    // store files the remembered port under it.
    QApplication app(argc, argv);

    QApplication::setWindowIcon(AppIcon());
    // Before the first window, and outliving every one: each text is translated as it is
    // built, Qt's own buttons, dialogs and menus included. A settings file that is refused
    // is reported once, by the main window's load.
    const UiLanguage language = StartLanguage(options.language);
    const UiTranslations translations(language);
    if (!translations.qtProblem().isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(translations.qtProblem()));
    if (!translations.complete())
        std::fprintf(stderr, "tqm6c250: the %s translation is missing; the window stays Chinese\n",
                     qPrintable(UiLanguageCode(language)));
    std::fflush(stderr);
    // SIGTERM, SIGINT and SIGHUP close the windows as the user would: the port and its lock go.
    const TerminationSignals endOnSignals;

    // These outlive every window: the main window borrows them and is gone (it deletes
    // itself when closed) before the event loop ends.
    WindowPortLayer ports;
    SystemTickSource ticks;
    QtMessageBoxService messages;

    if (options.trendRecord) {
        // A recorded run only: no main window, no port.
        OpenTrendReview(std::move(*options.trendRecord), messages)->show();
    } else {
        Module1::Main([&]() -> QWidget* { return new frmMain(ports.layer, ticks, messages); });
    }
    const int result = QApplication::exec();
    // Windows closed in the loop's last turn are deleted now, while what they borrow lives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
