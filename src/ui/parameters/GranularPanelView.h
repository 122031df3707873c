#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class KnobCard;
class OctaveKeyboardView;
class PluginModuleInstance;
class QGridLayout;
class ThemeColors;

// The Granular module's own panel, in place of the plain grid of tracked
// cards: four titled sections ("Playhead", "Grains", "Tuning", "Global"),
// three cells to a row, each cell the ordinary tracked card of the parameter
// of that name (the first on the list with it) or empty when it is not
// tracked. "Scale" is dimmed and takes no input unless quantizing to a scale;
// under "Tuning" a keyboard edits the "Custom Notes" mask, active only while
// quantizing to custom notes. The cells are made again when the list changes;
// refresh() re-reads values, the mode and the mask. Main thread only.
class GranularPanelView : public QWidget {
    Q_OBJECT
public:
    GranularPanelView(const ThemeColors& colors, std::shared_ptr<PluginModuleInstance> slot, QWidget* parent = nullptr);
    ~GranularPanelView() override;

    void refresh();

    // The card in a cell, none for an empty cell; for tests.
    KnobCard* card(const QString& section, int row, int position) const;
    OctaveKeyboardView* keyboard() const { return keyboard_; }

private:
    struct Cell {
        QString section;
        int row = 0;
        int position = 0;
        QString name; // empty for the third cell of a row of two
        QWidget* widget = nullptr; // the card or the empty cell's placeholder
        KnobCard* card = nullptr;
    };
    void buildCells();

    const ThemeColors& colors_;
    std::shared_ptr<PluginModuleInstance> slot_;
    std::vector<QGridLayout*> rows_; // one grid per section
    std::vector<Cell> cells_;
    OctaveKeyboardView* keyboard_ = nullptr;
};
