#pragma once

#include <QScrollArea>
#include <QString>

#include <map>
#include <memory>
#include <set>
#include <vector>

class GranularPanelView;
class KnobCard;
class PluginModuleInstance;
class ThemeColors;

// The slot's tracked parameters as a scrolling grid of knob cards: adaptive
// columns at least 96 pt wide, 10 pt apart both ways, cells top-aligned. Built
// lazily: only the cards of the rows in view and one row either side exist;
// scrolling hands the cards that leave to the rows that come. Every 0.3 s the
// cards that exist read their values, texts and defaults again (changes made
// in the plug-in's own window). For the built-in Granular module the area
// holds that module's own panel instead, scrolled to its keyboard whenever
// quantizing to custom notes begins. Main thread only.
class TrackedParameterGrid : public QScrollArea {
    Q_OBJECT
public:
    TrackedParameterGrid(const ThemeColors& colors, std::shared_ptr<PluginModuleInstance> slot, QWidget* parent = nullptr);
    ~TrackedParameterGrid() override;

    // Scrolls the first highlighted card's row into view when it is out of it.
    void setHighlightedNames(std::set<QString> names);
    // Re-reads the existing cards; what the 0.3 s tick does.
    void tick();

    int columnCount() const { return columns_; }
    // The Granular module's panel, shown in place of the grid; none for others.
    GranularPanelView* granularPanel() const { return granular_; }
    // The cards that exist, by list index.
    std::vector<KnobCard*> liveCards() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Rebinds every existing card: the list or the highlight changed.
    void rebind();
    // Shows the Granular panel or the grid, as the slot's module asks.
    void followModule();
    void layoutCards();
    void showFirstHighlighted();
    // Brings the Granular panel's keyboard whole into view when quantizing to
    // custom notes begins, or the panel opens in that mode.
    void followQuantizeMode();
    void showKeyboard();
    KnobCard* takeCard();

    const ThemeColors& colors_;
    std::shared_ptr<PluginModuleInstance> slot_;
    std::set<QString> highlighted_;
    QWidget* canvas_;
    GranularPanelView* granular_ = nullptr;
    int columns_ = 1;
    double columnWidth_ = 96;
    int cellWidth_ = 0; // the width rowHeight_ was measured at
    int rowHeight_ = 0;
    bool showsHighlightedOnLayout_ = false;
    bool keyboardShown_ = false; // brought into view for the current custom mode
    bool keyboardPending_ = false; // to be brought into view once laid out
    std::map<int, KnobCard*> live_;
    std::vector<KnobCard*> spare_;
};
