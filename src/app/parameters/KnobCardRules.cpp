/*
 * Decides what a knob card does with a click, which help and menu it shows, and how an LFO is
 * named in a badge and in drag text. The functions keep no state and depend on their arguments
 * alone. lfoPayload writes the text that lfoIndexFromPayload reads back, so prefix and numbering
 * must change together.
 */
#include "app/parameters/KnobCardRules.h"

#include <cstdint>
#include <limits>

bool KnobCardRules::tapTogglesSelection(bool hasLFO, bool hasDefaultValue, Qt::KeyboardModifiers modifiers)
{
    // These two refusals mirror the gestures of KnobGesture::tap, so one click does not both act
    // on the knob and change the selection.
    if (hasLFO && modifiers.testFlag(Qt::AltModifier) && modifiers.testFlag(Qt::ShiftModifier))
        return false;
    if (modifiers.testFlag(Qt::ControlModifier) && hasDefaultValue)
        return false;
    return true;
}

QString KnobCardRules::helpText(bool hasLFO, bool hasFrame, bool isSelected)
{
    // A connected LFO takes precedence: its help appears whatever the frame or selection.
    if (hasLFO)
        return QStringLiteral("Alt-drag the knob to set how much the LFO moves it (alt-shift-click: "
                              "unipolar/bipolar). Right-click to remove the LFO.");
    if (!hasFrame)
        return {};
    if (isSelected)
        return QStringLiteral("Evolve varies this");
    return QStringLiteral("Click the frame to let Evolve vary this");
}

std::vector<KnobCardRules::MenuItem> KnobCardRules::menuItems(bool hasLFO, bool canRemoveLFO, bool canRemove)
{
    std::vector<MenuItem> items;
    if (hasLFO && canRemoveLFO)
        items.push_back(MenuItem::removeLFO);
    if (canRemove)
        items.push_back(MenuItem::remove);
    return items;
}

QString KnobCardRules::menuTitle(MenuItem item)
{
    switch (item) {
    case MenuItem::removeLFO:
        return QStringLiteral("Remove LFO");
    case MenuItem::remove:
        return QStringLiteral("Remove");
    }
    return {};
}

QString KnobCardRules::lfoBadgeText(int lfoIndex)
{
    // The badge counts from one, whereas the payload carries the zero-based index.
    return QStringLiteral("LFO%1").arg(lfoIndex + 1);
}

std::optional<int> KnobCardRules::lfoIndexFromPayload(const QString& text)
{
    const QString prefix = QStringLiteral("lfo:");
    if (!text.startsWith(prefix))
        return std::nullopt;
    qsizetype position = prefix.size();
    bool negative = false;
    if (position < text.size() && (text[position] == u'+' || text[position] == u'-')) {
        negative = text[position] == u'-';
        ++position;
    }
    // Refuses a bare "lfo:" and a lone sign such as "lfo:-".
    if (position == text.size())
        return std::nullopt;
    // Read as a 64-bit integer, so that an overlong number is refused rather
    // than wrapped onto a valid index.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t magnitude = 0;
    for (; position < text.size(); ++position) {
        const char16_t c = text[position].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, as signed overflow is undefined. At 922337203685477580 a
        // further 7 still fits, but an 8 is refused.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The magnitude never exceeds the 64-bit maximum, so negating it can't overflow. "lfo:-0"
    // therefore names index 0, and "lfo:+007" names 7.
    const std::int64_t index = negative ? -magnitude : magnitude;
    if (index < 0 || index >= lfoCount)
        return std::nullopt;
    return static_cast<int>(index);
}

QString KnobCardRules::lfoPayload(int lfoIndex)
{
    return QStringLiteral("lfo:%1").arg(lfoIndex);
}
