#pragma once

#include "frmSplash.h"

// The program's start-up.
namespace Module1 {

// Whether the splash timer may run: true from start, false from tick 15 on. The splash
// reads it each time it becomes the active window.
extern bool SplashTimerOn;

// Shows the splash window, which leads to the main window that makeMainWindow builds,
// and returns. The program then runs while one of its windows is open.
void Main(frmSplash::MainWindowFactory makeMainWindow);
void Main(frmSplash::MainWindowFactory makeMainWindow, frmSplash::LinkOpener openLink);

} // namespace Module1
