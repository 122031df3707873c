/*
 * Owns the menu items that show or hide panels and choose the LFO unit. A click changes the layout
 * or the preference, and syncChecks then reads both back into the check marks. The same sync runs
 * when either changes elsewhere, so the items match whoever made the change. addTo only lists
 * these shared items, so every menu it fills shows one state.
 */
#include "ui/layout/PanelCommands.h"

#include "core/AppSettings.h"
#include "core/PreferenceStore.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

// chooseLFOUnit writes this key and the constructor watches it; AppSettings::lfoRateInSeconds has
// to read the same one, or the marks would not follow the choice.
constexpr const char* lfoRateKey = "lfoRateInSeconds";

} // namespace

PanelCommands::PanelCommands(PanelLayout& layout, QObject* parent)
    : QObject(parent)
    , layout_(layout)
    , lfoUnit_(new QActionGroup(this))
    , lfoInHertz_(new QAction(QStringLiteral("LFO in Hertz"), this))
    , lfoInSeconds_(new QAction(QStringLiteral("LFO in Seconds"), this))
{
    for (Panel panel : allPanels) {
        auto* action = new QAction(title(panel), this);
        action->setCheckable(true);
        // triggered comes from a click or shortcut, not from setChecked, so syncChecks can set
        // marks without toggling panels again.
        connect(action, &QAction::triggered, this, [this, panel] { togglePanel(panel); });
        panelActions_.emplace(panel, action);
    }
    lfoUnit_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (QAction* unit : { lfoInHertz_, lfoInSeconds_ }) {
        unit->setCheckable(true);
        lfoUnit_->addAction(unit);
    }
    connect(lfoInHertz_, &QAction::triggered, this, [this] { chooseLFOUnit(false); });
    connect(lfoInSeconds_, &QAction::triggered, this, [this] { chooseLFOUnit(true); });

    connect(&layout_, &PanelLayout::visiblePanelsChanged, this, &PanelCommands::syncChecks);
    connect(&PreferenceStore::shared(), &PreferenceStore::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(lfoRateKey))
            syncChecks();
    });
    syncChecks();
}

QString PanelCommands::title(Panel panel)
{
    switch (panel) {
    case Panel::source: return QStringLiteral("Source");
    case Panel::effectChain: return QStringLiteral("Effect Chain");
    case Panel::evolve: return QStringLiteral("Evolve");
    case Panel::parameters: return QStringLiteral("Parameters");
    case Panel::lfo: return QStringLiteral("LFO");
    case Panel::creatures: return QStringLiteral("Creatures");
    case Panel::soundColumns: return QStringLiteral("Columns");
    }
    return {};
}

void PanelCommands::addTo(QMenu& menu) const
{
    menu.addSeparator();
    for (Panel panel : allPanels)
        menu.addAction(panelActions_.at(panel));
    menu.addSeparator();
    menu.addAction(lfoInHertz_);
    menu.addAction(lfoInSeconds_);
    menu.addSeparator();
}

void PanelCommands::togglePanel(Panel panel)
{
    // Reads the layout, not the mark, which the click has already flipped.
    layout_.setVisible(!layout_.visiblePanels().contains(panel), panel);
    // The item toggled its own mark; the layout decides it.
    syncChecks();
}

void PanelCommands::chooseLFOUnit(bool inSeconds)
{
    // Choosing the unit already in use stores nothing, but syncChecks below still runs to put the
    // marks right.
    if (AppSettings::lfoRateInSeconds() != inSeconds)
        PreferenceStore::shared().setValue(lfoRateKey, inSeconds);
    syncChecks();
}

void PanelCommands::syncChecks()
{
    for (const auto& [panel, action] : panelActions_)
        action->setChecked(layout_.visiblePanels().contains(panel));
    const bool inSeconds = AppSettings::lfoRateInSeconds();
    lfoInSeconds_->setChecked(inSeconds);
    lfoInHertz_->setChecked(!inSeconds);
}
