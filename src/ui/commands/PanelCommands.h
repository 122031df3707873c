#pragma once

#include "app/layout/PanelLayout.h"

#include <QObject>

#include <map>

class QAction;
class QActionGroup;
class QMenu;

// The View menu's own items, the command table's View items: one checkable
// item per panel, in the order of Panel, that shows or hides it, and the unit
// LFO rates are shown in (the preference "lfoRateInSeconds"). The check marks
// always follow the panel layout and the preference, never an item's own
// toggling, so a panel hidden by dragging loses its mark. No item has a
// shortcut. Main thread only.
class PanelCommands : public QObject {
    Q_OBJECT
public:
    explicit PanelCommands(PanelLayout& layout, QObject* parent = nullptr);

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
    void togglePanel(Panel panel);
    // Writes the preference only when it changes: choosing the unit already
    // in use changes nothing.
    void chooseLFOUnit(bool inSeconds);
    void syncChecks();

    PanelLayout& layout_;
    std::map<Panel, QAction*> panelActions_;
    QActionGroup* lfoUnit_;
    QAction* lfoInHertz_;
    QAction* lfoInSeconds_;
};
