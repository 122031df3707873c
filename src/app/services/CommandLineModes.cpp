/*
 * Runs the checks in list order until one ends the process.
 */
#include "app/services/CommandLineModes.h"

void runModeChecks(std::initializer_list<ModeCheck> checks, int argc, char** argv)
{
    for (ModeCheck check : checks)
        check(argc, argv);
}
