#pragma once

#include "app/commands/CommandID.h"

#include <QObject>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <set>

class CommandRegistry;

// The seven panels of the main window, in the order of the View menu.
enum class Panel { source, effectChain, evolve, parameters, lfo, creatures, soundColumns };

inline constexpr std::array allPanels { Panel::source, Panel::effectChain, Panel::evolve, Panel::parameters,
    Panel::lfo, Panel::creatures, Panel::soundColumns };

// The panel's stored name, also its size key ("effectChain").
QString rawValue(Panel panel);
std::optional<Panel> panelFromRawValue(const QString& text);

// Which panels of the main window are visible and how large each panel and
// column is. Sizes are in points along the axis in which the item is resized
// (a column's width, a panel's height in its column), under text keys: a
// panel's raw value or a column key ("leftColumn", "middleColumn",
// "rightColumn"). Nothing of it is stored: every launch starts with all panels
// visible and the default sizes.
//
// Published: visiblePanels and sizes, each signal emitted only on a real
// change. Main thread only.
class PanelLayout : public QObject {
    Q_OBJECT
public:
    using Sizes = std::map<QString, double>;

    // What a key without a stored size and without a default reads as.
    static constexpr double fallbackSize = 200;

    explicit PanelLayout(QObject* parent = nullptr);

    // "leftColumn" 255, "middleColumn" 520, "source" 211, "evolve" 165,
    // "lfo" 331, "creatures" 301.
    static const Sizes& defaultSizes();
    static std::optional<QString> columnKey(Panel panel);

    const std::set<Panel>& visiblePanels() const { return visiblePanels_; }
    const Sizes& sizes() const { return sizes_; }

    // The stored size of the key, else its default, else 200.
    double size(const QString& key) const;
    // Stores a size, as the window's dividers do while dragged.
    void setSize(const QString& key, double size);
    // Back to the default size; a key without one loses its stored size.
    void resetSize(const QString& key);

    // "leftColumn" while source, effect chain or evolve is visible;
    // "middleColumn" while parameters or LFO is; any other key always.
    bool isColumnVisible(const QString& key) const;

    // Showing a panel resets its own size and its column's when they have
    // shrunk below the smallest usable size; hiding one resets its own size.
    void setVisible(bool visible, Panel panel);
    // A panel's raw value or a column key; other keys show nothing.
    void show(const QString& key);
    // A panel's raw value or a column key; any other key only loses its size.
    void hide(const QString& key);

    // The panel's View menu command (sourcePanel for Panel::source, …).
    static CommandID command(Panel panel);
    // Registers each panel's View command: it shows or hides the panel and is
    // checked while the panel is visible. `commands` is refreshed whenever
    // the visible panels change.
    void registerCommands(CommandRegistry& commands);

signals:
    void visiblePanelsChanged();
    void sizesChanged();

private:
    void showPanel(Panel panel);
    void removeVisible(Panel panel);
    void resetIfBelow(const QString& key, double minimum);

    std::set<Panel> visiblePanels_ { allPanels.begin(), allPanels.end() };
    Sizes sizes_ = defaultSizes();
};
