#pragma once

namespace qgen::ui {

// The whole program: checks that there is a display to show the windows on,
// makes the engine and the main window, opens the program named on the
// command line (if any) and runs until the main window closes.
int RunApplication(int argc, char** argv);

}  // namespace qgen::ui
