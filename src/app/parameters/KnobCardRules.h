#pragma once

#include <QString>
#include <Qt>

#include <optional>
#include <vector>

// The decisions of a parameter's knob card, without a widget: whether a click
// toggles the lit flag, the hover help, the context menu, the LFO badge and
// the LFO drop payload.
struct KnobCardRules {
    // The LFOs a value can be connected to: the eight curves of a document.
    static constexpr int lfoCount = 8;

    // Whether a click on the card (the knob included) with `modifiers` toggles
    // the lit flag. Alt+Shift on a card with an LFO belongs to the knob's
    // bipolar toggle, Ctrl with a default to the knob's reset.
    static bool tapTogglesSelection(bool hasLFO, bool hasDefaultValue, Qt::KeyboardModifiers modifiers);

    // The help shown on hover; empty for none.
    static QString helpText(bool hasLFO, bool hasFrame, bool isSelected);

    enum class MenuItem { removeLFO, remove };
    // The context menu's items, in order; "Remove LFO" only with an LFO
    // connected and a way to remove it.
    static std::vector<MenuItem> menuItems(bool hasLFO, bool canRemoveLFO, bool canRemove);
    static QString menuTitle(MenuItem item);

    // "LFO1" for index 0 … "LFO8" for index 7.
    static QString lfoBadgeText(int lfoIndex);

    // The LFO index a dropped plain text names: "lfo:" and a decimal integer
    // (optional sign, ASCII digits only), naming one of the eight LFOs. Any
    // other text, an index outside 0…7 included, names none.
    static std::optional<int> lfoIndexFromPayload(const QString& text);

    // The text an LFO tab offers when dragged.
    static QString lfoPayload(int lfoIndex);
};
