/*
 * Holds the set of shown panels and a map of sizes by text key, and signals when either changes.
 * Panels are shown through showPanel and hidden through removeVisible, whether the request names
 * one panel or a whole column. A column has no visibility of its own: it is worked out from its
 * panels, while its width is stored beside theirs. The registered commands call setVisible, and
 * visiblePanelsChanged then refreshes the registry so that their checked state follows.
 */
#include "app/layout/PanelLayout.h"

#include "app/commands/CommandRegistry.h"
#include "app/services/Guarded.h"

namespace {

// PanelStackItems.h spells these keys again; the two must agree, because sizes and visibility are
// looked up by this text.
const QString leftColumn = QStringLiteral("leftColumn");
const QString middleColumn = QStringLiteral("middleColumn");

// Below these a panel or column is too small to use, so showing it again
// restores its default instead of a sliver.
constexpr double minimumColumnSize = 255;
// The comparison is strict, so a panel of exactly 80 keeps its size.
constexpr double minimumPanelSize = 80;

// Must name the same members as columnKey: showing, hiding and testing a column read these lists,
// while showPanel finds a panel's column through columnKey.
constexpr std::array leftColumnPanels { Panel::source, Panel::effectChain, Panel::evolve };
constexpr std::array middleColumnPanels { Panel::parameters, Panel::lfo };

} // namespace

QString rawValue(Panel panel)
{
    switch (panel) {
    case Panel::source: return QStringLiteral("source");
    case Panel::effectChain: return QStringLiteral("effectChain");
    case Panel::evolve: return QStringLiteral("evolve");
    case Panel::parameters: return QStringLiteral("parameters");
    case Panel::lfo: return QStringLiteral("lfo");
    case Panel::creatures: return QStringLiteral("creatures");
    case Panel::soundColumns: return QStringLiteral("soundColumns");
    }
    return {};
}

std::optional<Panel> panelFromRawValue(const QString& text)
{
    // Searching through rawValue keeps the names in one place. A column key gives nullopt, which
    // is how show and hide tell a column from a panel.
    for (Panel panel : allPanels) {
        if (rawValue(panel) == text)
            return panel;
    }
    return std::nullopt;
}

PanelLayout::PanelLayout(QObject* parent)
    : QObject(parent)
{
}

const PanelLayout::Sizes& PanelLayout::defaultSizes()
{
    static const Sizes sizes {
        { leftColumn, 255 }, { middleColumn, 520 }, { QStringLiteral("source"), 211 },
        { QStringLiteral("evolve"), 165 }, { QStringLiteral("lfo"), 331 }, { QStringLiteral("creatures"), 301 },
    };
    return sizes;
}

std::optional<QString> PanelLayout::columnKey(Panel panel)
{
    switch (panel) {
    case Panel::source:
    case Panel::effectChain:
    case Panel::evolve:
        return leftColumn;
    case Panel::parameters:
    case Panel::lfo:
        return middleColumn;
    case Panel::creatures:
    case Panel::soundColumns:
        return std::nullopt;
    }
    return std::nullopt;
}

double PanelLayout::size(const QString& key) const
{
    if (const auto stored = sizes_.find(key); stored != sizes_.end())
        return stored->second;
    if (const auto standard = defaultSizes().find(key); standard != defaultSizes().end())
        return standard->second;
    // Reached for effectChain, parameters and soundColumns, which have no default, until a size is
    // stored for them.
    return fallbackSize;
}

void PanelLayout::setSize(const QString& key, double size)
{
    // try_emplace leaves an existing value alone, so the old size can still be compared. A first
    // store always signals, even when it equals the fallback that size() gave before.
    const auto [position, inserted] = sizes_.try_emplace(key, size);
    if (!inserted) {
        if (position->second == size)
            return;
        position->second = size;
    }
    emit sizesChanged();
}

void PanelLayout::resetSize(const QString& key)
{
    if (const auto standard = defaultSizes().find(key); standard != defaultSizes().end()) {
        // Going through setSize keeps the signal silent when the key is already at its default.
        setSize(key, standard->second);
        return;
    }
    if (sizes_.erase(key) > 0)
        emit sizesChanged();
}

bool PanelLayout::isColumnVisible(const QString& key) const
{
    const auto anyVisible = [this](const auto& panels) {
        for (Panel panel : panels) {
            if (visiblePanels_.contains(panel))
                return true;
        }
        return false;
    };
    if (key == leftColumn)
        return anyVisible(leftColumnPanels);
    if (key == middleColumn)
        return anyVisible(middleColumnPanels);
    return true;
}

void PanelLayout::setVisible(bool visible, Panel panel)
{
    if (visible) {
        showPanel(panel);
    } else {
        // Removed before the reset, so a slot called directly by visiblePanelsChanged still reads
        // the old size. The column's width stays, even when this was its last visible panel.
        removeVisible(panel);
        resetSize(rawValue(panel));
    }
}

void PanelLayout::show(const QString& key)
{
    if (const std::optional<Panel> panel = panelFromRawValue(key)) {
        showPanel(*panel);
    } else if (key == leftColumn) {
        for (Panel member : leftColumnPanels)
            showPanel(member);
    } else if (key == middleColumn) {
        for (Panel member : middleColumnPanels)
            showPanel(member);
    }
}

void PanelLayout::hide(const QString& key)
{
    // Unlike hiding the panels one by one, this also resets the column's width. Each panel that
    // was visible signals separately, so listeners can see the column half hidden.
    const auto hideColumn = [this](const auto& panels, const QString& column) {
        for (Panel member : panels) {
            removeVisible(member);
            resetSize(rawValue(member));
        }
        resetSize(column);
    };
    if (const std::optional<Panel> panel = panelFromRawValue(key))
        setVisible(false, *panel);
    else if (key == leftColumn)
        hideColumn(leftColumnPanels, leftColumn);
    else if (key == middleColumn)
        hideColumn(middleColumnPanels, middleColumn);
    else
        resetSize(key);
}

void PanelLayout::showPanel(Panel panel)
{
    if (visiblePanels_.insert(panel).second)
        emit visiblePanelsChanged();
    // Also runs for a panel already visible. With source at 60 and its column at 240, source
    // returns to 211 and leftColumn to 255; an effectChain at 60 loses its stored size and reads
    // 200.
    resetIfBelow(rawValue(panel), minimumPanelSize);
    if (const std::optional<QString> column = columnKey(panel))
        resetIfBelow(*column, minimumColumnSize);
}

void PanelLayout::removeVisible(Panel panel)
{
    if (visiblePanels_.erase(panel) > 0)
        emit visiblePanelsChanged();
}

void PanelLayout::resetIfBelow(const QString& key, double minimum)
{
    if (size(key) < minimum)
        resetSize(key);
}

CommandID PanelLayout::command(Panel panel)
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

void PanelLayout::registerCommands(CommandRegistry& commands)
{
    for (Panel panel : allPanels) {
        // The closures capture only the panel and read the visible set when they run, so the
        // toggle and the check mark follow changes made elsewhere.
        commands.add(command(panel),
            guardedBy(*this, [panel](PanelLayout& live) { live.setVisible(!live.visiblePanels().contains(panel), panel); }),
            {}, guardedBy(*this, [panel](const PanelLayout& live) { return live.visiblePanels().contains(panel); }));
    }
    // The unique connection keeps a second registration with the same registry from refreshing it
    // twice per change.
    connect(this, &PanelLayout::visiblePanelsChanged, &commands, &CommandRegistry::refresh, Qt::UniqueConnection);
}
