/*
 * Pins down the stateless rules behind a knob card: when a click toggles the lit flag, which help
 * text and menu entries apply, and how an LFO index becomes a badge or a payload and is read back.
 * Flags, modifiers and strings go straight into static functions and the results are compared, so
 * no widget or event is involved and the tests share no changing state. Where a function has many
 * cases, a local table holds the inputs beside the expected result.
 */
#include "app/parameters/KnobCardRules.h"

#include <gtest/gtest.h>

namespace {

using Item = KnobCardRules::MenuItem;

constexpr Qt::KeyboardModifiers none {};
constexpr Qt::KeyboardModifiers altShift = Qt::AltModifier | Qt::ShiftModifier;

// The knob takes a click only when the modifiers name one of its gestures and the thing that
// gesture acts on exists. Alt-Shift needs an LFO and Ctrl needs a default; without it the same
// click falls through to the card and toggles the flag.
TEST(KnobCardRules, aClickTogglesTheLitFlagUnlessTheKnobOwnsIt)
{
    const struct {
        const char* name;
        bool hasLFO, hasDefault;
        Qt::KeyboardModifiers modifiers;
        bool toggles;
    } cases[] = {
        { "plain", false, false, none, true },
        { "plain, LFO and default", true, true, none, true },
        { "Alt-Shift with an LFO: the knob's bipolar toggle", true, false, altShift, false },
        { "Alt-Shift without an LFO", false, false, altShift, true },
        { "Ctrl with a default: the knob's reset", false, true, Qt::ControlModifier, false },
        { "Ctrl without a default", false, false, Qt::ControlModifier, true },
        { "Alt alone with an LFO", true, false, Qt::AltModifier, true },
        { "Shift alone", true, true, Qt::ShiftModifier, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KnobCardRules::tapTogglesSelection(c.hasLFO, c.hasDefault, c.modifiers), c.toggles) << c.name;
}

TEST(KnobCardRules, helpTextFollowsTheLFOTheFrameAndTheLitFlag)
{
    // A connected LFO outranks the other two flags. Without one, the second flag decides whether
    // there is any text, and the third picks between the two Evolve texts.
    const QString lfoHelp = QStringLiteral("Alt-drag the knob to set how much the LFO moves it (alt-shift-click: "
                                           "unipolar/bipolar). Right-click to remove the LFO.");
    EXPECT_EQ(KnobCardRules::helpText(true, false, false), lfoHelp);
    EXPECT_EQ(KnobCardRules::helpText(true, true, true), lfoHelp);
    EXPECT_EQ(KnobCardRules::helpText(false, false, true), QString());
    EXPECT_EQ(KnobCardRules::helpText(false, true, true), QStringLiteral("Evolve varies this"));
    EXPECT_EQ(KnobCardRules::helpText(false, true, false), QStringLiteral("Click the frame to let Evolve vary this"));
}

TEST(KnobCardRules, menuItemsNeedTheirClosures)
{
    // The LFO entry needs both a connected LFO and a way to remove it, while the plain entry needs
    // only its own closure. The vectors compare in order, so the LFO entry must come first.
    const struct {
        bool hasLFO, canRemoveLFO, canRemove;
        std::vector<Item> items;
    } cases[] = {
        { true, true, true, { Item::removeLFO, Item::remove } },
        { false, true, true, { Item::remove } }, // no LFO connected
        { true, false, true, { Item::remove } },
        { true, true, false, { Item::removeLFO } },
        { false, false, false, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KnobCardRules::menuItems(c.hasLFO, c.canRemoveLFO, c.canRemove), c.items);
    EXPECT_EQ(KnobCardRules::menuTitle(Item::removeLFO), QStringLiteral("Remove LFO"));
    EXPECT_EQ(KnobCardRules::menuTitle(Item::remove), QStringLiteral("Remove"));
}

TEST(KnobCardRules, badgesCountFromOne)
{
    EXPECT_EQ(KnobCardRules::lfoBadgeText(0), QStringLiteral("LFO1"));
    EXPECT_EQ(KnobCardRules::lfoBadgeText(7), QStringLiteral("LFO8"));
}

// Only the eight LFOs a document has; anything else is ignored without a word.
TEST(KnobCardRules, payloadsNameOneOfTheEightLFOs)
{
    // The prefix is case-sensitive and the whole remainder must be a number from 0 to 7. A sign or
    // leading zeros are accepted as long as the value fits.
    const struct {
        const char* text;
        std::optional<int> index;
    } cases[] = {
        { "lfo:2", 2 },
        { "lfo:0", 0 },
        { "lfo:7", 7 },
        { "lfo:+3", 3 },
        { "lfo:007", 7 },
        { "lfo:-0", 0 },
        { "LFO:2", std::nullopt },
        { "lfo:x", std::nullopt },
        { "lfo:2x", std::nullopt },
        { "lfo: 2", std::nullopt },
        { "lfo:", std::nullopt },
        { "lfo:-", std::nullopt },
        { "lfo:8", std::nullopt },
        { "lfo:-1", std::nullopt },
        { "lfo:1234567890123456789012345", std::nullopt }, // beyond 64 bits
        { "lfo:18446744073709551618", std::nullopt }, // 2^64 + 2 would wrap onto 2
        { "lfo:4294967298", std::nullopt }, // 2^32 + 2 would wrap onto 2 in 32 bits
        { "lfo:\xd9\xa2", std::nullopt }, // an Arabic-Indic two
        { "2", std::nullopt },
        { "", std::nullopt },
    };
    // Decoding as UTF-8 matters for the non-ASCII row: its two bytes must become one digit
    // character, which the parser has to refuse.
    for (const auto& c : cases)
        EXPECT_EQ(KnobCardRules::lfoIndexFromPayload(QString::fromUtf8(c.text)), c.index) << c.text;
    // Writer and parser must agree on the format for every valid index.
    for (int index = 0; index < KnobCardRules::lfoCount; ++index)
        EXPECT_EQ(KnobCardRules::lfoIndexFromPayload(KnobCardRules::lfoPayload(index)), index);
}

} // namespace
