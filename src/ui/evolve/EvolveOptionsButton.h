#pragma once

#include "app/parameters/Binding.h"
#include "engine/EvolveOptions.h"

#include <QWidget>

#include <functional>

class QMenu;

// The pull-down of a run's options on the trailing part of the Evolve button:
// a white chevron behind a faint separator line, opening a menu of four
// titled sections of exclusive choices (Auto Evolve, Continue from, Render
// Samples, Evolve Mode) and "Reset to Defaults". The menu is built afresh
// each time it opens: "Continue from" is disabled while one generation is
// chosen, "Evolve Mode" while the mode is fixed. Choosing an item writes the
// options at once. Main thread only.
class EvolveOptionsButton : public QWidget {
    Q_OBJECT
public:
    EvolveOptionsButton(Binding<EvolveOptions> options, std::function<bool()> isModeFixed, QWidget* parent = nullptr);

    QMenu& menu() const { return *menu_; }

    // Fills `menu` for the options and the mode's state of this moment; each
    // item reads both afresh when chosen and writes the options back.
    static void fillMenu(QMenu& menu, const Binding<EvolveOptions>& options, std::function<bool()> isModeFixed);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Binding<EvolveOptions> options_;
    std::function<bool()> isModeFixed_;
    QMenu* menu_;
};
