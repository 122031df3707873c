#pragma once

class RelaunchRequest;

// The desktop application, once no command-line mode applied: the
// QApplication with Fusion and the dark palette, the theme fonts, the alert,
// file-dialog and file-manager services, the shared objects and the one main
// window. A launch while another instance of the user runs hands its
// documents (the arguments) to that instance and ends; otherwise the first
// "evosys" document among the arguments opens once the window is ready.
// "Restart Now" arms `relaunch`; the caller starts the program again once this
// returned, when the event loop and the single-instance listener are gone.
// Returns the process's exit status. Main thread.
int runTidewhelkApp(int argc, char* argv[], RelaunchRequest& relaunch);
