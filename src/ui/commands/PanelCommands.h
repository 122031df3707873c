#pragma once

#include "app/layout/PanelLayout.h"

#include <QObject>

#include <map>

class CommandRegistry;
class QAction;
class QActionGroup;
class QMenu;

// The View menu's own items, the command table's View items: one item per
// panel, in the order of Panel, that shows or hides it, and the unit LFO
// rates are shown in, each offering its command of the command registry (see
// CommandAction::bind). The panels' commands are the panel layout's, checked
// while their panel is visible, so a panel hidden by dragging loses its mark;
// the two units are one exclusive group. No item has a shortcut. Main thread
// only.
class PanelCommands : public QObject {
    Q_OBJECT
public:
    // `commands` must outlive this object.
    explicit PanelCommands(CommandRegistry& commands, QObject* parent = nullptr);

    // The panel's View item title: "Source", "Effect Chain", "Evolve",
    // "Parameters", "LFO", "Creatures", "Columns".
    static QString title(Panel panel);

    // Appends a separator, the seven panel items, a separator, "LFO in Hertz"
    // and "LFO in Seconds" (one of them checked), and a separator. The items
    // stay owned by this object.
    void addTo(QMenu& menu) const;

    QAction* panelAction(Panel panel) const { return panelActions_.at(panel); }
    QAction* lfoInHertzAction() const { return lfoInHertz_; }
    QAction* lfoInSecondsAction() const { return lfoInSeconds_; }

private:
    std::map<Panel, QAction*> panelActions_;
    QActionGroup* lfoUnit_;
    QAction* lfoInHertz_;
    QAction* lfoInSeconds_;
};
