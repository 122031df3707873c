/*
 * Turns each call into a KeyboardCommand, with an action and at most one argument, and passes it
 * through the private press() to the CommandRegistry, whose answer comes back unchanged.
 */
#pragma once

#include "app/commands/CommandRegistry.h"

// The keyboard controller's commands of a registry pressed as their keys
// press them, without a window: each answers whether the command took the key.
class KeyPresses {
public:
    // Only a reference is kept, so the registry must outlive this object.
    explicit KeyPresses(const CommandRegistry& commands)
        : commands_(commands)
    {
    }

    bool arrow(ArrowKey key) const { return press({ .action = CommandID::arrow, .arrow = key }); }
    bool enter() const { return press({ .action = CommandID::enter }); }
    bool evolve() const { return press({ .action = CommandID::evolve }); }
    // The step travels in `number`, the field selectColumn uses for its column; the action tells
    // the two apart.
    bool switchSourceTab(int step) const { return press({ .action = CommandID::switchSourceTab, .number = step }); }
    bool selectColumn(int column) const { return press({ .action = CommandID::selectColumn, .number = column }); }
    // A deviation step can be fractional, so it goes in `delta` rather than `number`.
    bool adjustDeviation(double step) const { return press({ .action = CommandID::adjustDeviation, .delta = step }); }
    // Carries the same `arrow` field as arrow() and differs only in its action.
    bool commandArrow(ArrowKey key) const { return press({ .action = CommandID::commandArrow, .arrow = key }); }
    bool space() const { return press({ .action = CommandID::space }); }
    bool optionSpace() const { return press({ .action = CommandID::optionSpace }); }
    bool selectAll() const { return press({ .action = CommandID::selectAll }); }
    bool chooseOutputFolder() const { return press({ .action = CommandID::chooseOutputFolder }); }
    bool addPlugin() const { return press({ .action = CommandID::addPlugin }); }
    bool closePluginWindow() const { return press({ .action = CommandID::closePluginWindow }); }
    bool toggleSlotEnabled() const { return press({ .action = CommandID::toggleSlotEnabled }); }
    bool deleteRenders() const { return press({ .action = CommandID::deleteRenders }); }

private:
    bool press(const KeyboardCommand& command) const { return commands_.press(command); }

    const CommandRegistry& commands_;
};
