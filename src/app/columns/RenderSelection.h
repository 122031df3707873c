#pragma once

#include "engine/SoundItem.h"

#include <QObject>
#include <QUuid>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class KeyboardFocus;
class RenderColumns;

// The mouse rules of the columns of renders over the window's selection: a
// plain click selects a render alone and plays it, a second plain click on it
// within the double-click window evolves from it, Shift takes a range within
// the anchor's column, Ctrl adds or removes one render, and a drag takes the
// selected renders (RenderExport writes their files). Every gesture first gives the renders the
// keyboard focus. The double click is timed here, with the clock given, never
// by the desktop's double-click interval.
//
// The tap memory (the last plain click that may become the first half of a
// double click) is kept per column index and forgotten when its column goes.
// Main thread only.
class RenderSelection : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Modifiers {
        bool shift = false;
        bool command = false; // Ctrl
    };

    // What the rules call in the window; each may be empty.
    struct Actions {
        // Play the render from its start.
        std::function<void(const SoundItem&)> onSelect;
        // Evolve from the selected render.
        std::function<void()> onEvolve;
    };

    // A second click this soon or later is no double click.
    static constexpr std::chrono::milliseconds doubleClickWindow { 400 };

    // `clock`: the steady clock when none is given.
    RenderSelection(RenderColumns& renderColumns, KeyboardFocus& keyboardFocus,
        Actions actions = {}, Clock clock = {}, QObject* parent = nullptr);

    void setActions(Actions actions);

    // A click on the render with that identifier in the column, with the
    // modifiers held at the release.
    void handleTap(int column, const QUuid& render, Modifiers modifiers);
    // A plain click on the render now would complete a double click there.
    bool isDoubleClick(int column, const QUuid& render, std::chrono::steady_clock::time_point now) const;

    // The renders to drag when a drag begins on the render: it is first made
    // the only selection unless it is selected; then every selected render,
    // left column first and top to bottom.
    std::vector<SoundItem> selectForDrag(const QUuid& render);

    // The first column, from the left, that holds the render.
    static std::optional<int> columnHolding(const std::vector<std::vector<SoundItem>>& columns, const QUuid& render);
    // The strip follows a change of the column count only when columns were added.
    static bool revealsNewColumn(std::size_t oldCount, std::size_t newCount);

private:
    struct Tap {
        QUuid render;
        std::chrono::steady_clock::time_point time;
    };

    void forget(int column);
    void forgetGoneColumns();

    RenderColumns& renderColumns_;
    KeyboardFocus& keyboardFocus_;
    Actions actions_;
    Clock clock_;
    std::vector<std::optional<Tap>> taps_; // by column index
};
