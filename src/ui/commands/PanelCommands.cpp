#include "ui/commands/PanelCommands.h"

#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "ui/commands/CommandAction.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

constexpr const char* lfoRateKey = "lfoRateInSeconds";

CommandID commandOf(Panel panel)
{
    switch (panel) {
    case Panel::source: return CommandID::sourcePanel;
    case Panel::effectChain: return CommandID::effectChainPanel;
    case Panel::evolve: return CommandID::evolvePanel;
    case Panel::parameters: return CommandID::parametersPanel;
    case Panel::lfo: return CommandID::lfoPanel;
    case Panel::creatures: return CommandID::creaturesPanel;
    case Panel::soundColumns: return CommandID::columnsPanel;
    }
    return CommandID::sourcePanel;
}

} // namespace

PanelCommands::PanelCommands(PanelLayout& layout, QObject* parent)
    : QObject(parent)
    , layout_(layout)
    , lfoUnit_(new QActionGroup(this))
    , lfoInHertz_(CommandAction::make(CommandTable::entry(CommandID::lfoInHertz), this))
    , lfoInSeconds_(CommandAction::make(CommandTable::entry(CommandID::lfoInSeconds), this))
{
    for (Panel panel : allPanels) {
        QAction* action = CommandAction::make(CommandTable::entry(commandOf(panel)), this);
        action->setCheckable(true);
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
    return CommandTable::entry(commandOf(panel)).title;
}

void PanelCommands::addTo(QMenu& menu) const
{
    std::map<CommandID, QAction*> items { { CommandID::lfoInHertz, lfoInHertz_ }, { CommandID::lfoInSeconds, lfoInSeconds_ } };
    for (const auto& [panel, action] : panelActions_)
        items.emplace(commandOf(panel), action);
    for (const CommandEntry* entry : CommandTable::items(CommandMenu::view))
        CommandAction::append(menu, *entry, items.at(entry->id));
    // What follows in the menu stands apart.
    menu.addSeparator();
}

void PanelCommands::togglePanel(Panel panel)
{
    layout_.setVisible(!layout_.visiblePanels().contains(panel), panel);
    // The item toggled its own mark; the layout decides it.
    syncChecks();
}

void PanelCommands::chooseLFOUnit(bool inSeconds)
{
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
