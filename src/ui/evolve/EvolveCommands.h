#pragma once

#include <QObject>

class CommandRegistry;
class QMenu;

// The items of the application's "Evolve" menu, the command table's Evolve
// items, over the command registry: each is enabled while its command may run
// and, when chosen, runs what is registered for it at that moment (nothing
// when nothing is).
//
// Keys: Ctrl stands for the Command key and Alt for the Option key. The plain
// E of "Evolve Creature" is shown but only acts while the menu itself has the
// keyboard: in the window, E belongs to the keyboard controller and to text
// fields (see CommandAction). The "Evolve" title carries no mnemonic, so
// Alt+E reaches "Evolve Creature Preview". Main thread only.
class EvolveCommands : public QObject {
    Q_OBJECT
public:
    // Fills `menu`, which must be empty; `commands` must outlive it.
    EvolveCommands(QMenu& menu, CommandRegistry& commands);
};
