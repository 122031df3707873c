#include "app/CommandLineModes.h"
#include "ui/main/TidewhelkApp.h"

int main(int argc, char* argv[])
{
    // The command-line modes first, in their fixed order, before any
    // QApplication or window exists: helpers run without a display.
    runModeChecks({}, argc, argv);
    return runTidewhelkApp(argc, argv);
}
