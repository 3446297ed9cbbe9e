#include "Main.h"

#include "ShellOpen.h"

namespace Module1 {

bool SplashTimerOn = false;

void Main(frmSplash::MainWindowFactory makeMainWindow) {
    Main(std::move(makeMainWindow), &ModOpenFile::ShellOpen);
}

void Main(frmSplash::MainWindowFactory makeMainWindow, frmSplash::LinkOpener openLink) {
    SplashTimerOn = true;
    // The splash deletes itself once closed.
    auto* splash = new frmSplash(std::move(makeMainWindow), std::move(openLink));
    splash->show();
    splash->activateWindow();
}

} // namespace Module1
