#pragma once

#include "app/commands/CommandID.h"

#include <functional>

enum class ArrowKey { up, down, left, right };

// What the main window does with the keys the keyboard controller hands it:
// one closure per kind of key press. Each answers true when it handled the key
// (the key event is then consumed) and false to let the key go on to the menus
// and the focused widget. An empty closure answers false. Main thread only.
struct KeyboardActions {
    std::function<bool(ArrowKey)> arrow;
    std::function<bool()> enter;
    std::function<bool()> evolve;
    std::function<bool(int step)> switchSourceTab; // +1 Tab, -1 Shift+Tab
    std::function<bool(int column)> selectColumn; // 0-based
    std::function<bool(double step)> adjustDeviation; // a fraction of the whole range
    std::function<bool(ArrowKey)> commandArrow; // up or down only
    std::function<bool()> space;
    std::function<bool()> optionSpace;
    std::function<bool()> selectAll;
    std::function<bool()> chooseOutputFolder;
    std::function<bool()> addPlugin;
    std::function<bool()> closePluginWindow;
    std::function<bool()> toggleSlotEnabled;
    std::function<bool()> deleteRenders;
};

// One closure of KeyboardActions, named by its command (one of the keyboard
// controller's), with the argument a key passes to it.
struct KeyboardCommand {
    CommandID action;
    ArrowKey arrow = ArrowKey::up; // arrow, commandArrow
    int number = 0; // switchSourceTab's step, selectColumn's column
    double delta = 0; // adjustDeviation's step

    bool operator==(const KeyboardCommand&) const = default;
};
