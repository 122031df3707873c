#pragma once

#include "app/commands/CommandTable.h"

#include <QString>

#include <vector>

// The reference card of the Keyboard Shortcuts window: the keys and mouse
// gestures of every part of the application, in eleven titled sections. Static
// text; nothing in it is computed from the key handling itself. A line whose
// keys act in the main window names the commands of the command table they
// trigger there, so that the texts can be held to the real keys.
namespace ShortcutList {

struct Item {
    QString keys; // the keys or gesture; two spaces separate alternatives
    QString what;
    // What the keys trigger in the main window, through its menus or its
    // keyboard controller. None for a gesture, and for the keys of the plug-in
    // picker and of the MIDI editor window, which those handle themselves.
    std::vector<CommandID> commands {};
};

struct Section {
    QString title;
    std::vector<Item> items;
};

// The sections in the order they are shown, made at the first call.
const std::vector<Section>& sections();

// The key symbols of a keys text in this desktop's words, in the menus'
// order: "⇧⌘R" gives "Ctrl+Shift+R", "⌥ Space" gives "Alt+Space" (⌘ is Ctrl,
// ⌥ Alt, ⇧ Shift, ⌃ Meta). Every other character, the arrows and the spaces
// between alternatives included, stays as it is.
QString keyNames(const QString& symbols);

} // namespace ShortcutList
