#pragma once

#include <QMargins>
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

// A panel's one scroll area: a header (the panel's title, knobs, curve and
// buttons) and below it the slot's tracked parameters as a grid of knob
// cards: adaptive columns at least 96 pt wide, 10 pt apart both ways, cells
// top-aligned. Header and cards scroll together. Built lazily: only the cards
// of the rows in view and one row either side exist; scrolling hands the
// cards that leave to the rows that come, so a list of any length costs what
// the rows in view cost. Every 0.3 s the cards that exist read their values,
// texts and defaults again (changes made in the plug-in's own window). For
// the built-in Granular module that module's own panel stands below the
// header instead, scrolled to its keyboard whenever quantizing to custom
// notes begins. An empty list shows neither. Main thread only.
class TrackedParameterGrid : public QScrollArea {
    Q_OBJECT
public:
    TrackedParameterGrid(const ThemeColors& colors, std::shared_ptr<PluginModuleInstance> slot, QWidget* parent = nullptr);
    ~TrackedParameterGrid() override;

    // `header` (taken as a child) stands above the cards, `spacing` apart, as
    // wide as the area and as high as it prefers at that width. Where the
    // area is short, a header that can shorten (its minimum height below its
    // preferred: the response curve) gives up height, down to its minimum,
    // so that the first row of cards is whole in view under it.
    void setHeader(QWidget* header, int spacing);
    QWidget* header() const { return header_; }
    // Room around the header and the cards, inside what scrolls.
    void setMargins(QMargins margins);

    // Lights the cards of these names; scrolls nothing.
    void setHighlightedNames(std::set<QString> names);
    // Scrolls the first highlighted card's row whole into view when it is
    // out of it, and only when `keptWhole` (a part of the header, what the
    // user is working with) stays whole in view.
    void showFirstHighlighted(const QWidget& keptWhole);
    // Re-reads the existing cards; what the 0.3 s tick does.
    void tick();

    int columnCount() const { return arrangement_.columns; }
    // The least height at which the header, shortened as far as it goes,
    // stands above a whole first row of cards (or above the margin, without
    // cards), at the present width; 0 until first laid out.
    int leastHeight() const { return leastHeight_; }
    // The Granular module's panel, shown below the header in place of the cards; none for others.
    GranularPanelView* granularPanel() const { return granular_; }
    // The cards that exist, by list index.
    std::vector<KnobCard*> liveCards() const;

signals:
    void leastHeightChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Where the header and the body stand for a canvas `width` wide in a
    // view `viewHeight` high.
    struct Arrangement {
        int width = 0;
        int columns = 1;
        double columnWidth = 0;
        int cellWidth = 0;
        int rowHeight = 0;
        int headerHeight = 0;
        int bodyTop = 0;
        int height = 0; // the canvas's
    };
    Arrangement arrange(int width, int viewHeight);
    // Every row is as high as a card with a two-line title at the width.
    int rowHeightFor(int cellWidth);
    // Rebinds every existing card: the list or the highlight changed.
    void rebind();
    // Shows the Granular panel or the grid, as the slot's module asks.
    void followModule();
    // Sizes the canvas and places the header, the Granular panel and the cards.
    void layoutCanvas();
    // Makes and places the cards of the rows in view and one row either side.
    void placeCards();
    // Brings the Granular panel's keyboard whole into view when quantizing to
    // custom notes begins, or the panel opens in that mode.
    void followQuantizeMode();
    void showKeyboard();
    KnobCard* takeCard();
    int cardCount() const;

    const ThemeColors& colors_;
    std::shared_ptr<PluginModuleInstance> slot_;
    std::set<QString> highlighted_;
    QWidget* canvas_;
    QWidget* header_ = nullptr;
    int headerSpacing_ = 0;
    QMargins margins_;
    GranularPanelView* granular_ = nullptr;
    Arrangement arrangement_;
    int leastHeight_ = 0;
    std::unique_ptr<KnobCard> probe_; // measures the rows
    bool layingOut_ = false;
    bool keyboardShown_ = false; // brought into view for the current custom mode
    bool keyboardPending_ = false; // to be brought into view once laid out
    std::map<int, KnobCard*> live_;
    std::vector<KnobCard*> spare_;
};
