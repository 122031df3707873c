#pragma once

#include "app/commands/CommandID.h"

enum class ArrowKey { up, down, left, right };

// A press of one of the keyboard controller's keys: its command (one of the
// keyboard controller's) and the argument the key passes to it.
struct KeyboardCommand {
    CommandID action;
    ArrowKey arrow = ArrowKey::up; // arrow, commandArrow
    int number = 0; // switchSourceTab's step (+1 Tab, -1 Shift+Tab), selectColumn's 0-based column
    double delta = 0; // adjustDeviation's step, a fraction of the whole range

    bool operator==(const KeyboardCommand&) const = default;
};
