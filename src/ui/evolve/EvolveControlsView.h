#pragma once

#include "app/evolve/EvolveControls.h"

#include <QWidget>

class CommandRegistry;
class EvolveButton;
class EvolveModeRow;
class EvolveSession;
class QLabel;
class RenderColumns;
class ThemeColors;

// The Evolve panel: the Deviation knob and the mode symbols, the Evolve button
// with its options pull-down, and under it the count of the renders the
// options will make. It reads and writes the window's Deviation and Evolve
// options; the button runs the registered Evolve, Evolve Source and previews,
// enabled by their commands' rules. Main thread only; the session, the
// columns, the registry and the colours must outlive it.
class EvolveControlsView : public QWidget {
    Q_OBJECT
public:
    EvolveControlsView(EvolveSession& session, const RenderColumns& renderColumns, CommandRegistry& commands,
        const ThemeColors& colors, QWidget* parent = nullptr);

    EvolveModeRow& modeRow() const { return *row_; }
    EvolveButton& button() const { return *button_; }
    QLabel& countLine() const { return *countLine_; }

    // Whether each action may run now: its command's rule.
    EvolveControls::Flags flags() const;
    // Some column holds a render.
    bool isModeFixed() const;
    // The next mode; the mode-fixed alert instead while the mode is fixed.
    void stepMode();

private:
    void refresh();

    EvolveSession& session_;
    const RenderColumns& renderColumns_;
    CommandRegistry& commands_;
    EvolveModeRow* row_;
    EvolveButton* button_;
    QLabel* countLine_;
};
